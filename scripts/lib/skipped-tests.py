#!/usr/bin/env python3
"""Lists the skipped tests of ctest runs with their reasons.

ctest prints only "Skipped"; the reason is in each test's own output: a
GoogleTest skip's message follows its "Skipped" line, and a program that
skips by its exit status says why last. Reads the JUnit files that
`ctest --output-junit` wrote, one per run, and prints one line per skip.
"""
import os
import sys
import xml.etree.ElementTree as ElementTree


def reason(output, fallback):
    lines = output.splitlines()
    for index, line in enumerate(lines):
        if line.endswith(": Skipped"):
            words = []
            for following in lines[index + 1:]:
                if following.startswith("[  SKIPPED ]"):
                    break
                if following.strip():
                    words.append(following.strip())
            return " ".join(words) or "no reason given"
    said = [line.strip() for line in lines if line.strip()]
    return said[-1] if said else fallback


def main(paths):
    for path in paths:
        run = os.path.basename(os.path.dirname(os.path.abspath(path)))
        try:
            cases = ElementTree.parse(path).getroot().iter("testcase")
        except (OSError, ElementTree.ParseError) as error:
            print(f"== no test results of {run} ({error})")
            continue
        skips = []
        for case in cases:
            skipped = case.find("skipped")
            if skipped is None:
                continue
            output = case.findtext("system-out") or ""
            skips.append((case.get("name", "?"), reason(output, skipped.get("message", "no reason given"))))
        if not skips:
            print(f"== no test of {run} was skipped")
            continue
        print(f"== skipped tests of {run} ({len(skips)})")
        for name, why in skips:
            print(f"  {name}: {why}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
