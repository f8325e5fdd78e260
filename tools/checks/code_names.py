#!/usr/bin/env python3
"""Measures how plainly the code names what it does.

  tools/checks/code_names.py [--list]

Reads the non-test C++ sources of the tree (*.cpp, *.h; folders named "tests" and files whose name
holds "Test" are left out) and prints five figures:
  flag words   constants with a single-bit value ("kName = 0x80000", "kName = 1u << 19") defined
               under the same name with the same value in more than one place; two definitions in
               two different classes or structs are two words (their qualified names differ:
               SImCanvasRecord::kByName, SDiElementRecord::kByName), while a copy outside any class
               (a file's own constant) counts against every other definition;
  bare bits    single-bit literals (0x..., 1 << n) standing in a & or | expression on a line that
               defines no constant, in the program's own code (quarn/; the framework's and the
               plug-ins' bit arithmetic on numbers and file formats is left out); an operand of a
               comparison beside && or || ("c < 0x20 ||") is no bit;
  void casts   "(void)" casts;
  long         functions whose body spans more than 200 lines;
  singletons   uses of CAppl::appl_ (or its accessor CAppl::Appl()) and CDocWindow::sDocWindow
               outside start-up (fulcrum/appl, quarn/shell/app) and the shell's own window code
               (quarn/shell/DocWindow*).
With --list, every finding is printed before the figures ("path:line: what").
Exits 0; the figures are for reading, not a gate.
"""
import os
import re
import sys
from collections import defaultdict

ROOT = os.path.dirname(os.path.abspath(__file__)).rsplit("/tools/", 1)[0]
TOPS = ("fulcrum", "garnet", "imagegate", "platform", "plugins", "quarn", "ui", "tools")
LONG = 200

HEX = r"0[xX][0-9a-fA-F]+[uUlL]*"
SHIFT = r"\b1[uUlL]*\s*<<\s*\d+"
BIT_LITERAL = re.compile(rf"(?<![\w.])(?:{HEX}|{SHIFT})")
CONST_DEF = re.compile(rf"\b(k[A-Z]\w*)\s*=\s*(?:static_cast<\w+>\()?\s*({HEX}|{SHIFT})\s*\)?\s*[,;}}]")
DEFINES = re.compile(r"(?:\bconst(?:expr|init)?\b|\benum\b|#\s*define\b|^\s*k[A-Z]\w*\s*=|^\s*[A-Z]\w*\s*=)")
SINGLETON = re.compile(r"CAppl::appl_\b|CAppl::Appl\(\)|\bsDocWindow\b")
CONTROL = {"if", "for", "while", "switch", "catch", "do", "else", "return", "sizeof", "alignof", "decltype"}


def sources():
    for top in TOPS:
        for where, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs[:] = sorted(d for d in dirs if d not in ("tests", "test") and not d.startswith("build"))
            for name in sorted(files):
                if name.endswith((".cpp", ".h")) and "Test" not in name:
                    yield os.path.relpath(os.path.join(where, name), ROOT)


def strip(text):
    """Blanks comments, string and character literals, keeping the line breaks."""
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
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            k = text.find("(", i)
            delim = ")" + text[i + 2:k] + '"'
            j = text.find(delim, k)
            j = n if j < 0 else j + len(delim)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(c)  # a digit separator
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else text[i:j])
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def class_scopes(code):
    """The innermost class, struct or union around each character (None outside any)."""
    stack, scopes, header_from = [], [], 0
    for i, c in enumerate(code):
        scopes.append(next((name for name in reversed(stack) if name), None))
        if c in ";}" or c == "{":
            if c == "{":
                m = re.search(r"\b(?:class|struct|union)\s+(\w+)[^;{}()]*$", code[header_from:i])
                stack.append(m.group(1) if m else None)
            elif c == "}" and stack:
                stack.pop()
            header_from = i + 1
    return scopes


def distinct_words(where):
    """True when every two definitions stand in two different named classes."""
    scopes = [scope for _, scope in where]
    return None not in scopes and len(set(scopes)) == len(scopes)


def single_bit(literal):
    literal = literal.rstrip("uUlL")
    if "<<" in literal:
        return True
    value = int(literal, 16)
    return value != 0 and value & (value - 1) == 0


def functions(code):
    """Yields (name, first line, last line) of each function body at namespace or class level."""
    depth, kinds, start, header_from = 0, [], 0, 0
    line = 1
    for i, c in enumerate(code):
        if c == "\n":
            line += 1
        elif c in ";":
            if not kinds or kinds[-1] != "function":
                header_from = i + 1
        elif c == "{":
            if kinds and kinds[-1] in ("function", "other"):
                kinds.append("other")
            else:
                header = code[header_from:i]
                kind = "scope"
                m = re.search(r"([~\w:]+|operator\s*\S+)\s*\(", header)
                words = re.findall(r"[A-Za-z_]\w*", header)
                if ")" in header and m and not re.search(r"\b(class|struct|union|enum|namespace)\b[^()]*$", header) \
                        and m.group(1).split("::")[-1] not in CONTROL and not header.rstrip().endswith("="):
                    kind = "function"
                    name = m.group(1)
                    start = line - header[header.find(m.group(0)):].count("\n")
                elif words and words[0] in ("extern",) or re.search(r"\b(namespace|class|struct|union)\b", header):
                    kind = "scope"
                else:
                    kind = "other"
                kinds.append(kind)
            header_from = i + 1
        elif c == "}":
            kind = kinds.pop() if kinds else "scope"
            if kind == "function":
                yield name, start, line
            if not kinds or kinds[-1] == "scope":
                header_from = i + 1
        elif c == ":" and kinds and kinds[-1] == "scope" and re.search(r"\b(public|private|protected)\s*$", code[header_from:i]):
            header_from = i + 1


def main():
    listing = "--list" in sys.argv[1:]
    definitions = defaultdict(set)
    bare, casts, long_functions, singletons = [], [], [], []
    for path in sources():
        with open(os.path.join(ROOT, path), errors="replace") as f:
            code = strip(f.read())
        scopes, line_start = class_scopes(code), 0
        for number, text in enumerate(code.split("\n"), 1):
            line_start, at = line_start + len(text) + 1, line_start
            for m in CONST_DEF.finditer(text):
                if single_bit(m.group(2)):
                    value = int(m.group(2).rstrip("uUlL"), 16) if "<<" not in m.group(2) else \
                        1 << int(m.group(2).split("<<")[1])
                    definitions[(m.group(1), value)].add((f"{path}:{number}", scopes[at + m.start()]))
            if path.startswith("quarn/") and DEFINES.search(text) is None and ("&" in text or "|" in text):
                for m in BIT_LITERAL.finditer(text):
                    before, after = text[:m.start()].rstrip(), text[m.end():].lstrip()
                    # A literal beside && or || (a comparison's operand: "c < 0x20 ||") is no bit.
                    near = before[-1:] in ("&", "|") and not before.endswith(("&&", "||")) or \
                        after[:1] in ("&", "|") and not after.startswith(("&&", "||")) or \
                        before.endswith(("&=", "|=")) or re.search(r"(?<![&|])[&|]\s*~?\(?$", before)
                    if near and single_bit(m.group(0)):
                        bare.append(f"{path}:{number}: {m.group(0)}")
            for _ in re.finditer(r"\(void\)", text):
                casts.append(f"{path}:{number}")
            if not (path.startswith(("fulcrum/appl/", "quarn/shell/app/")) or
                    os.path.basename(path).startswith("DocWindow") and path.startswith("quarn/shell/")):
                for m in SINGLETON.finditer(text):
                    singletons.append(f"{path}:{number}: {m.group(0)}")
        if path.endswith(".cpp") or path.endswith(".h"):
            for name, first, last in functions(code):
                if last - first + 1 > LONG:
                    long_functions.append(f"{path}:{first}: {name} ({last - first + 1} lines)")
    doubled = sorted(f"{name} = {value:#x}: {', '.join(sorted(place for place, _ in where))}"
                     for (name, value), where in definitions.items() if len(where) > 1 and not distinct_words(where))
    if listing:
        for title, items in (("flag words defined more than once", doubled), ("bare single-bit literals", bare),
                             ("(void) casts", casts), (f"functions over {LONG} lines", long_functions),
                             ("singleton uses", singletons)):
            print(f"== {title}")
            print("\n".join(items))
    print(f"flag words with more than one definition: {len(doubled)}")
    print(f"bare single-bit literals in & or | expressions: {len(bare)}")
    print(f"(void) casts: {len(casts)}")
    print(f"functions over {LONG} lines: {len(long_functions)}")
    print(f"singleton uses outside start-up and the shell's window code: {len(singletons)}")


if __name__ == "__main__":
    main()
