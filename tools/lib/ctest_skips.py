#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Each test a ctest run skipped, with the reason the test itself gave, one "name: reason" a line.

    python3 tools/lib/ctest_skips.py JUNIT_FILE   (the file of ctest --output-junit)

The reason is GoogleTest's GTEST_SKIP message (the lines between "file:line: Skipped" and
"[  SKIPPED ]"), or else the last line a script printed before its skip status.
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

SKIP_MARK = re.compile(r": Skipped$")


def reason(output):
    lines = [line.rstrip("\r").strip() for line in output.splitlines()]
    for start, line in enumerate(lines):
        if SKIP_MARK.search(line):
            message = []
            for text in lines[start + 1:]:
                if text.startswith("[  SKIPPED ]"):
                    break
                if text:
                    message.append(text)
            if message:
                return " ".join(message)
    said = [line for line in lines if line and not line.startswith("[")]
    return said[-1] if said else "(the test gave no reason)"


def main():
    tree = ElementTree.parse(sys.argv[1])
    for case in tree.getroot().iter("testcase"):
        if case.find("skipped") is None:
            continue
        print(f"{case.get('name')}: {reason(case.findtext('system-out') or '')}")


if __name__ == "__main__":
    main()
