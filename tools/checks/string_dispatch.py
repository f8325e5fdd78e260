#!/usr/bin/env python3
"""Lists the functions that find what to do by comparing a name with string literals, and the
private copies of a name-comparison helper.

  tools/checks/string_dispatch.py [--all] [--min N]

Reads the non-test sources of quarn/, fulcrum/, ui/, platform/, plugins/, garnet/ and imagegate/
(functions in .cpp files, helper copies in .cpp and .h files). A string-literal comparison is a literal that is an operand of == or !=, or an
argument of a comparing call: the strcmp family, compare, SameText, or a function whose name ends
in Is, Named or Equal (NameIs(name, "save"), is("zoom in"), message->NameEqual("ok")). Each
function body gets its number, and so does each lambda in it (a handler bound to a name is a
function of its own); one with N (10 unless --min says) or more is a comparison chain. A helper copy is a function or a lambda
kept in a variable whose whole body returns strcmp(a, b) == 0 (null checks allowed), apart
from the one shared UINameIs in fulcrum/ui/UINameTable.h; members (a message's NameEqual) and
lambdas handed to a search are not copies.

Prints each chain as "source:line: function (count)", the copies as "source:line: copy name",
then the two totals; exits 1 when either is above 0. --all also lists functions under N.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.abspath(__file__)).rsplit("/tools/", 1)[0]
TOPS = ("quarn", "fulcrum", "ui", "platform", "plugins", "garnet", "imagegate")
SHARED = os.path.join("fulcrum", "ui", "UINameTable.h")

COMPARING = re.compile(r"^(?:(?:std::)?str(?:n)?(?:case)?cmp|compare|SameText|\w*Is|\w*Named|\w*Equal)$")
KEYWORDS = {"if", "for", "while", "switch", "return", "catch", "sizeof", "else", "do"}
COPY = re.compile(
    r"^\s*return\s+(?:[\w.>\-()]+\s*&&\s*){0,2}(?:std::)?strcmp\s*\(\s*[\w.>\-()]+\s*,\s*[\w.>\-()]+\s*\)\s*==\s*0\s*;\s*$")
LAMBDA = re.compile(r"\b(?:auto|bool)\s+\w+\s*=\s*\[[^\[\]]*\]\s*\([^()]*\)\s*(?:->\s*bool\s*)?\{")
HEAD_NAME = re.compile(r"([A-Za-z_][\w:~]*)\s*\($")


def sources():
    for top in TOPS:
        for base, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs[:] = [d for d in dirs if d != "tests" and not d.startswith("build")]
            for name in files:
                if name.endswith((".cpp", ".h")):
                    yield os.path.join(base, name)


def blank_comments(text):
    """Comments become spaces (new lines kept); string and character literals stay."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(text[i:j])
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def literals(text):
    """(start, end) of each string literal outside character literals."""
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            if c == '"':
                yield i, j + 1
            i = j + 1
        else:
            i += 1


def functions(text):
    """(name, line, start, end) of each outermost function body."""
    depth_kinds, start, i, n = [], 0, 0, len(text)
    head_from = 0
    while i < n:
        c = text[i]
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            continue
        if c == "{":
            inside_function = any(k == "f" for k in depth_kinds)
            head = text[head_from:i].strip()
            kind = "s"
            if not inside_function:
                flat = re.sub(r"\s+", " ", head)
                if (re.search(r"\)\s*(?:const|override|final|noexcept|mutable|->\s*[\w:<>*&, ]+|\s)*$", flat) and not re.match(r"^(?:template\s*<.*>\s*)?(?:class|struct|union|enum|namespace)\b", flat)
                        and not flat.endswith("=") and "=" not in flat.split("(")[0]):
                    kind = "f"
                    paren = flat.find("(")
                    m = HEAD_NAME.search(flat[:paren + 1]) if paren >= 0 else None
                    name = m.group(1) if m else flat[:40]
                    start = i
                    fname, fline = name, text.count("\n", 0, i) + 1
            depth_kinds.append(kind)
            head_from = i + 1
        elif c == "}":
            if depth_kinds:
                kind = depth_kinds.pop()
                if kind == "f" and not any(k == "f" for k in depth_kinds):
                    yield fname, fline, start, i + 1
            head_from = i + 1
        elif c == ";":
            head_from = i + 1
        i += 1


def callee(body, pos):
    """The name of the call whose argument list holds pos, or None."""
    depth, j = 0, pos - 1
    while j >= 0:
        c = body[j]
        if c in ")]":
            depth += 1
        elif c in "([":
            if depth == 0:
                if c == "[":
                    return None
                m = re.search(r"([A-Za-z_][\w:]*)\s*$", body[:j])
                if not m:
                    return None
                name = m.group(1).split("::")[-1] if not m.group(1).startswith("std::str") else m.group(1)[5:]
                return None if name in KEYWORDS else name
            depth -= 1
        elif c in ";{}" and depth == 0:
            return None
        j -= 1
    return None


def comparisons(body):
    count = 0
    for s, e in literals(body):
        before = body[:s].rstrip()
        after = body[e:].lstrip()
        if before.endswith(("==", "!=")) or after.startswith(("==", "!=")):
            count += 1
            continue
        name = callee(body, s)
        if name and COMPARING.match(name):
            count += 1
    return count


BODY_LAMBDA = re.compile(r"\[[^\[\]]*\]\s*(?:\([^()]*\))?\s*(?:mutable\s*)?(?:->\s*[\w:<>*&, ]+?\s*)?\{")


def units(name, line, body, offset_line):
    """The body as units of count: the function without its lambdas, then each lambda (a handler
    bound to a name is a function of its own), as (name, line, text)."""
    pieces, lambdas, i = [], [], 0
    for m in BODY_LAMBDA.finditer(body, 1):
        if m.start() < i:
            continue
        depth, j = 1, m.end()
        while j < len(body) and depth:
            c = body[j]
            if c in "\"'":
                k = j + 1
                while k < len(body) and body[k] != c and body[k] != "\n":
                    k += 2 if body[k] == "\\" else 1
                j = k + 1
                continue
            depth += {"{": 1, "}": -1}.get(c, 0)
            j += 1
        pieces.append(body[i:m.end()])
        lambdas.append((m.start(), body[m.end():j - 1]))
        i = j - 1
    pieces.append(body[i:])
    yield name, line, "".join(pieces)
    for start, text in lambdas:
        yield from units(f"lambda in {name}", line + body.count("\n", 0, start), text, 0)


def copies(rel, text):
    found = []
    for name, line, s, e in functions(text):
        inner = text[s + 1:e - 1]
        if "::" not in name and COPY.match(inner.replace("\n", " ")):
            found.append((line, name))
    for m in LAMBDA.finditer(text):
        depth, j = 1, m.end()
        while j < len(text) and depth:
            depth += {"{": 1, "}": -1}.get(text[j], 0)
            j += 1
        if COPY.match(text[m.end():j - 1].replace("\n", " ")):
            found.append((text.count("\n", 0, m.start()) + 1, "lambda"))
    return found


def main():
    args = sys.argv[1:]
    floor = int(args[args.index("--min") + 1]) if "--min" in args else 10
    chains, helpers, small = [], [], []
    for path in sorted(sources()):
        rel = os.path.relpath(path, ROOT)
        with open(path, errors="replace") as f:
            text = blank_comments(f.read())
        if rel != SHARED:
            helpers += [(rel, line, name) for line, name in copies(rel, text)]
        if not path.endswith(".cpp"):
            continue
        for fname, fline, s, e in functions(text):
            for name, line, body in units(fname, fline, text[s:e], 0):
                count = comparisons(body)
                if count >= floor:
                    chains.append((count, rel, line, name))
                elif count and "--all" in args:
                    small.append((count, rel, line, name))
    for count, rel, line, name in sorted(chains, key=lambda c: (-c[0], c[1])):
        print(f"{rel}:{line}: {name} ({count})")
    for count, rel, line, name in sorted(small, key=lambda c: (-c[0], c[1])):
        print(f"{rel}:{line}: {name} ({count}, under {floor})")
    for rel, line, name in helpers:
        print(f"{rel}:{line}: copy {name}")
    print(f"{len(chains)} functions with {floor} or more string-literal comparisons; "
          f"{len(helpers)} copies of a name-comparison helper")
    sys.exit(1 if chains or helpers else 0)


if __name__ == "__main__":
    main()
