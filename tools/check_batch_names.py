#!/usr/bin/env python3
"""Finds file-local names that two sources of one batched program both define.

A program whose sources compile in batches (several sources included into one
unit) puts their file-local names (an anonymous namespace's, a static
function's or variable's) into one scope: two alike fail to compile once they
meet in a batch, and two functions of the same name with other parameters may
silently call each other. Which sources meet changes whenever a source is
added, so this check looks at the whole program, not at today's batches.

A file-local name that a header of the program's own (one its sources include
by a quoted name found beside a source) declares in a namespace is refused too:
met in a batch, the file-local one hides the header's from the sources after it.

Usage: check_batch_names.py LIST... where each LIST names a program on its
first line and one source path a line after it. Exits 1 and names both files
of every clash.
"""

import os
import re
import sys

TOKEN = re.compile(r"[A-Za-z_]\w*|\d[\w.']*|::|->|<<=|>>=|[{}()\[\];=<>,:~!&|*+\-/%^?.#]")
TYPE_KEYS = {"struct", "class", "union", "enum"}
SPECIFIERS = {"static", "inline", "constexpr", "constinit", "const", "volatile", "extern", "thread_local",
              "mutable", "noexcept", "unsigned", "signed", "long", "short", "typename"}


def strip(text):
    """The text without comments, literals and preprocessor lines."""
    out = []
    i, n = 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            while i < n and (text[i] != "\n" or text[i - 1] == "\\"):
                i += 1
            continue
        if text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            out.append(" ")
            continue
        raw = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', text[i:i + 40])
        if raw:
            end = text.find(")" + raw.group(1) + '"', i + raw.end())
            i = n if end < 0 else end + len(raw.group(1)) + 2
            out.append('""')
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            # A digit separator (1'000) is no character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum():
                out.append(c)
                i += 1
                continue
            out.append('""')
            i = j + 1
            continue
        out.append(c)
        if c == "\n":
            at_line_start = True
        elif not c.isspace():
            at_line_start = False
        i += 1
    return "".join(out)


def skip_balanced(tokens, i, opening, closing):
    """The index after the bracket that closes the one at `i`."""
    depth = 0
    while i < len(tokens):
        if tokens[i] == opening:
            depth += 1
        elif tokens[i] == closing:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def declared_name(decl):
    """The name a namespace-level declaration (its tokens up to `{`, `;` or `=`) introduces."""
    words = list(decl)
    while words and words[0] == "template":
        words = words[skip_balanced(words, 1, "<", ">"):]
    for k, word in enumerate(words):
        if word in TYPE_KEYS:
            rest = [w for w in words[k + 1:] if w not in ("class", "struct")]
            return rest[0] if rest and re.match(r"[A-Za-z_]\w*$", rest[0]) else None
        if word == "using" and k + 2 < len(words) and words[k + 2] == "=":
            return words[k + 1]
        if word in ("using", "namespace", "static_assert", "friend", "typedef"):
            return None
    depth = 0
    for k, word in enumerate(words):
        if word == "<":
            depth += 1
        elif word == ">":
            depth -= 1
        elif depth == 0 and word in ("(", "=", "[", "{"):
            before = words[k - 1] if k else ""
            if "operator" in words[:k]:
                return None
            return before if re.match(r"[A-Za-z_]\w*$", before) and before not in SPECIFIERS else None
    last = words[-1] if words else ""
    return last if re.match(r"[A-Za-z_]\w*$", last) and last not in SPECIFIERS else None


def local_names(text, shared=False):
    """The file-local names a source defines, each with its namespace path;
    with `shared`, the names it declares in named namespaces instead."""
    tokens = TOKEN.findall(strip(text))
    names = set()

    def walk(i, path, anonymous):
        decl = []
        while i < len(tokens):
            t = tokens[i]
            if t == "}":
                return i + 1
            if t == "namespace" and not decl:
                j = i + 1
                name = []
                while j < len(tokens) and tokens[j] not in ("{", ";", "="):
                    name.append(tokens[j])
                    j += 1
                if j < len(tokens) and tokens[j] == "{":
                    inner = "".join(name)
                    i = walk(j + 1, path + [inner or "(anonymous)"], anonymous or not inner)
                    continue
                i = j + 1
                continue
            if t == "extern" and i + 1 < len(tokens) and tokens[i + 1] == '""' and not decl:
                i += 2
                if i < len(tokens) and tokens[i] == "{":
                    i = walk(i + 1, path, anonymous)
                continue
            if t in (";", "{", "="):
                local = anonymous or decl[0] == "static"
                if decl and (local != shared) and (not shared or path):
                    name = declared_name(decl + [t])
                    if name:
                        names.add("::".join(p for p in path if p != "(anonymous)") + "::" + name)
                # Skip to the declaration's end: a body, an initializer, or `;`.
                while i < len(tokens) and tokens[i] not in (";", "{"):
                    if tokens[i] == "(":
                        i = skip_balanced(tokens, i, "(", ")")
                        continue
                    i += 1
                if i < len(tokens) and tokens[i] == "{":
                    i = skip_balanced(tokens, i, "{", "}")
                    if i < len(tokens) and tokens[i] == ";":
                        i += 1
                else:
                    i += 1
                decl = []
                continue
            if t == "(":
                end = skip_balanced(tokens, i, "(", ")")
                decl.extend(tokens[i:end])
                i = end
                continue
            decl.append(t)
            i += 1
        return i

    walk(0, [], False)
    return names


INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)


def shared_headers(sources, texts):
    """The headers the sources include, found beside one of the sources (or
    below the folder above theirs), and what those include in turn."""
    folders = sorted({os.path.dirname(os.path.abspath(s)) for s in sources})
    roots = sorted({os.path.dirname(f) for f in folders} | set(folders))
    found, todo = {}, list(texts)
    while todo:
        for name in INCLUDE.findall(todo.pop()):
            for root in roots:
                path = os.path.normpath(os.path.join(root, name))
                if path not in found and os.path.isfile(path) and path.endswith(".h"):
                    with open(path, encoding="utf-8", errors="replace") as f:
                        found[path] = f.read()
                    todo.append(found[path])
                    break
    return found


def check(lists):
    clashes = []
    for list_path in lists:
        with open(list_path, encoding="utf-8") as f:
            lines = [line.strip() for line in f if line.strip()]
        program, sources = lines[0], lines[1:]
        texts = {}
        for source in sources:
            with open(source, encoding="utf-8", errors="replace") as f:
                texts[source] = f.read()
        declared = {}
        for header, text in sorted(shared_headers(sources, texts.values()).items()):
            for name in local_names(text, shared=True):
                declared.setdefault(name.rsplit("::", 1)[-1], header)
        seen = {}
        for source in sources:
            for name in sorted(local_names(texts[source])):
                if name in seen and seen[name] != source:
                    clashes.append(f"{program}: file-local `{name.lstrip(':')}` in both {seen[name]} and {source}")
                seen.setdefault(name, source)
                bare = name.rsplit("::", 1)[-1]
                if bare in declared:
                    clashes.append(f"{program}: file-local `{name.lstrip(':')}` in {source} has the name of "
                                   f"{declared[bare]}'s, which it hides from the sources after it in a batch")
    return clashes


def main(argv):
    clashes = check(argv[1:])
    for clash in clashes:
        print(clash)
    if clashes:
        print("Sources of one batched program may meet in one unit: move a shared helper into a header, or rename.")
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
