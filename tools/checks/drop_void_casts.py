#!/usr/bin/env python3
"""Removes the "(void)" casts that silence nothing.

  tools/checks/drop_void_casts.py [--check] [PATH...]

A cast is dropped when it starts a statement ("(void)a.B(c);", also after "if (...)", "else",
"{" or ";") whose expression is a call, and the called name is a function of this tree that no
[[nodiscard]] declaration taking as many arguments marks: discarding such a result draws no
warning, so the cast only hides that the result is dropped. Casts of names (unused parameters), of calls to [[nodiscard]]
functions, of std:: and :: calls, of names the tree does not declare (the C library's and the
standard library's), and of the names in KEEP stay. Reads the non-test sources (*.cpp, *.h;
folders named "tests" and files whose name holds "Test" are left out) or the paths given.
Continuation lines aligned past a dropped cast move left by its width. Running it twice changes
nothing the second time. With --check it changes no file and exits 1 when a cast would be dropped.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from code_names import ROOT, sources, strip  # noqa: E402

# Names the tree declares whose results the compiler still asks for: the standard library's
# [[nodiscard]] members and the C library's warn_unused_result functions under the same names.
KEEP = {"empty", "release", "allocate", "async", "launder", "write", "read", "fread", "fwrite", "fgets",
        "system", "chdir", "pipe", "realpath", "ftruncate", "setuid", "setgid", "dup", "nice"}
NOT_CALLS = {"static_cast", "reinterpret_cast", "const_cast", "dynamic_cast", "sizeof", "alignof", "decltype",
             "typeid", "noexcept"}
DECLARATION = re.compile(
    r"(?:^|[\s*&>,(])(?:\w+\s*::\s*)*(~?[A-Za-z_]\w*)\s*\([^;{}]*\)\s*(?:const\s*)?(?:noexcept\s*)?"
    r"(?:override\s*|final\s*)*(?:->[^;{]*)?(?:[;{]|=\s*(?:0|default|delete)\s*;)", re.M)
NODISCARD = re.compile(r"\[\[nodiscard(?:\([^)]*\))?\]\][^;{(]*?(?:operator\s*\S+|([A-Za-z_]\w*))\s*\(", re.S)
MANY = 1 << 30
CAST = re.compile(r"\(void\)[ \t]*")


def split_top(text):
    """The comma-separated parts of a parameter or argument list, at its top level."""
    parts, depth, current = [], 0, []
    for c in text:
        if c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append("".join(current))
            current = []
            continue
        current.append(c)
    parts.append("".join(current))
    return [p for p in parts if p.strip()]


def closing(code, open_at):
    """The index of the parenthesis closing the one at open_at, or -1."""
    depth = 0
    for i in range(open_at, len(code)):
        if code[i] == "(":
            depth += 1
        elif code[i] == ")":
            depth -= 1
            if depth == 0:
                return i
    return -1


def declared_names(paths):
    """Names declared or defined as functions anywhere in the tree, and for each [[nodiscard]]
    name the argument counts its [[nodiscard]] declarations accept, as (fewest, most) pairs."""
    names, nodiscard = set(), {}
    for path in paths:
        with open(os.path.join(ROOT, path), errors="replace") as f:
            code = strip(f.read())
        for m in DECLARATION.finditer(code):
            names.add(m.group(1))
        for m in NODISCARD.finditer(code):
            if not m.group(1):
                continue
            end = closing(code, m.end() - 1)
            params = split_top(code[m.end():end]) if end > 0 else ["..."]
            if len(params) == 1 and params[0].strip() == "void":
                params = []
            most = MANY if any("..." in p for p in params) else len(params)
            fewest = len([p for p in params if "=" not in p and "..." not in p])
            nodiscard.setdefault(m.group(1), set()).add((fewest, most))
    return names, nodiscard


def arguments(expression):
    """The number of arguments of the expression's last top-level call."""
    e = expression.strip()
    at = last_call(e)
    return len(split_top(e[at + 1:-1].replace("->", ".."))) if at >= 0 else 0


def asks_for_result(name, count, nodiscard):
    return any(fewest <= count <= most for fewest, most in nodiscard.get(name, ()))


def statement_end(code, start):
    """The index of the ';' closing the statement from start, or -1 when a brace comes first."""
    depth = 0
    for i in range(start, len(code)):
        c = code[i]
        if c in "([":
            depth += 1
        elif c in ")]":
            depth -= 1
            if depth < 0:
                return -1
        elif c in "{}" and depth == 0:
            return -1
        elif c == ";" and depth == 0:
            return i
    return -1


def last_call(e):
    """The index of the parenthesis opening the expression's last top-level argument list, or -1
    when the expression does not end in one."""
    if not e.endswith(")"):
        return -1
    depth = 0
    for i in range(len(e) - 1, -1, -1):
        if e[i] == ")":
            depth += 1
        elif e[i] == "(":
            depth -= 1
            if depth == 0:
                return i
    return -1


def callee(expression):
    """The name an expression calls last at its top level, or None when it is not a call."""
    e = expression.strip()
    at = last_call(e)
    if at < 0:
        return None
    head = e[:at].rstrip()
    # Nothing but a postfix chain may stand before the call.
    flat, depth = [], 0
    for c in head:
        if c in "([<":
            depth += 1
        elif c in ")]>" and not (c == ">" and flat and flat[-1] == "-"):
            depth -= 1
        elif depth == 0:
            flat.append(c)
    top = "".join(flat)
    if re.search(r"[=?:,+*/%!|^~]|(?<!-)>|<|&(?!$)|\s-\s", top.replace("::", "").replace("->", ".")):
        return None
    head = re.sub(r"<[^<>]*(?:<[^<>]*>[^<>]*)*>\s*$", "", head).rstrip()
    m = re.search(r"(?:(::|\.|->)\s*)?(~?[A-Za-z_]\w*)$", head)
    if not m:
        return None
    if m.group(1) == "::":
        qualifier = head[:m.start()].rstrip()
        if not qualifier or re.search(r"(?:^|[^\w:])(?:std|__gnu_cxx)\s*$", qualifier):
            return None
    return m.group(2)


def rewrite(text, names, nodiscard):
    code = strip(text)
    cuts = []
    for m in CAST.finditer(code):
        before = code[:m.start()].rstrip(" \t")
        line_start = code.rfind("\n", 0, m.start()) + 1
        if code[line_start:].lstrip().startswith("#"):
            continue
        if not (before.endswith(("\n", "{", ";", "}", ")", ":")) or re.search(r"\belse$", before) or before == ""):
            continue
        if before.endswith(":") and not re.fullmatch(r"\s*(?:case\b[^;?]*|default\s*|\w+\s*):", before[line_start:]):
            continue
        if before.endswith(")"):
            # Only the condition of an if, for or while leads into a statement.
            depth, i = 0, len(before) - 1
            while i >= 0:
                if before[i] == ")":
                    depth += 1
                elif before[i] == "(":
                    depth -= 1
                    if depth == 0:
                        break
                i -= 1
            if not re.search(r"\b(?:if|for|while)\s*$", before[:max(i, 0)]):
                continue
        end = statement_end(code, m.end())
        if end < 0:
            continue
        expression = code[m.end():end]
        name = callee(expression)
        if not name or name in NOT_CALLS or name in KEEP or name not in names or \
                asks_for_result(name, arguments(expression), nodiscard):
            continue
        cuts.append((m.start(), m.end(), end))
    # A statement holding another dropped cast (in a lambda) keeps its lines where they are.
    holding = {i for i, (_, stop, end) in enumerate(cuts) if any(stop < other[0] < end for other in cuts)}
    out, at = [], 0
    for i, (start, stop, end) in enumerate(cuts):
        out.append(text[at:start])
        if i in holding:
            at = stop
        else:
            out.append(realigned(text[stop:end], code[stop:end], stop - start, column(text, start)))
            at = end
    out.append(text[at:])
    return "".join(out), len(cuts)


def column(text, at):
    return at - (text.rfind("\n", 0, at) + 1)


def realigned(statement, code, width, cast_column):
    """The statement with its continuation lines that stood aligned past the cast moved left by
    the cast's width; lines that start inside a string or a comment stay as they are."""
    lines, codes = statement.split("\n"), code.split("\n")
    for k in range(1, len(lines)):
        indent = len(lines[k]) - len(lines[k].lstrip(" "))
        if indent >= cast_column + width and lines[k][indent:indent + 1] == codes[k][indent:indent + 1] != " ":
            lines[k] = lines[k][width:]
    return "\n".join(lines)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    check = "--check" in sys.argv[1:]
    every = list(sources())
    names, nodiscard = declared_names(every)
    total = 0
    for path in args or every:
        full = os.path.join(ROOT, path)
        with open(full, errors="surrogateescape", newline="") as f:
            text = f.read()
        new, count = rewrite(text, names, nodiscard)
        if count:
            total += count
            if check:
                print(f"{path}: {count}")
            else:
                with open(full, "w", errors="surrogateescape", newline="") as f:
                    f.write(new)
    print(f"{total} (void) casts {'to drop' if check else 'dropped'}")
    sys.exit(1 if check and total else 0)


if __name__ == "__main__":
    main()
