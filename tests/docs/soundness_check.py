#!/usr/bin/env python3
"""Checks docs/SOUNDNESS.md against the tree: every site names a file that
exists and a function defined in it, and every test it names exists.

usage: soundness_check.py SOURCE_ROOT

A row's first cell is `path/to/File.cpp` `Type::function` (or a free
`function`); its last cell names tests as `Suite.Name`, separated by commas.
"""
import os, re, sys

CODE = re.compile(r"`([^`]+)`")
TEST_DEF = re.compile(r"\bTEST(?:_F|_P)?\(\s*(\w+)\s*,\s*(\w+)\s*\)")


def tests_in(root):
    found = set()
    for folder, _, names in os.walk(os.path.join(root, "tests")):
        for name in names:
            if name.endswith((".cpp", ".h")):
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                    for suite, test in TEST_DEF.findall(f.read()):
                        found.add(f"{suite}.{test}")
    return found


def defines(text, function):
    # "Type::name" as written in a definition, or a free function's name
    # followed by its parameter list.
    if "::" in function:
        return re.search(re.escape(function) + r"\s*\(", text) is not None
    return re.search(r"\b" + re.escape(function) + r"\s*\(", text) is not None


def main():
    root = sys.argv[1]
    page = os.path.join(root, "docs", "SOUNDNESS.md")
    with open(page, encoding="utf-8") as f:
        lines = f.read().split("\n")
    known = tests_in(root)
    faults, rows = [], 0
    for number, line in enumerate(lines, 1):
        if not line.startswith("|") or set(line) <= set("|-: "):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        spans = CODE.findall(cells[0])
        if len(spans) < 2 or "/" not in spans[0]:
            continue  # a header row
        rows += 1
        path, function = spans[0], spans[1]
        full = os.path.join(root, path)
        if not os.path.isfile(full):
            faults.append(f"line {number}: no file {path}")
        else:
            with open(full, encoding="utf-8", errors="replace") as f:
                if not defines(f.read(), function):
                    faults.append(f"line {number}: {path} defines no {function}")
        named = CODE.findall(cells[-1])
        if not named:
            faults.append(f"line {number}: no test named")
        for test in named:
            if test not in known:
                faults.append(f"line {number}: no test {test}")
    if rows == 0:
        faults.append("no site rows found")
    for fault in faults:
        print(fault)
    print(f"{rows} sites, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
