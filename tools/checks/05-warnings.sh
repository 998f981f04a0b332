#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every compile command of our own sources carries the project's warnings, as errors. A target
# that forgets to link morvex_warnings shows up here, not as a warning nobody ever saw. Reads the
# compile_commands.json of each build folder given (default: build/, which tools/test.sh makes).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[ "$#" -gt 0 ] || set -- "$root/build"

python3 - "$root" "$@" <<'PY'
import json
import os
import shlex
import sys

root = os.path.realpath(sys.argv[1])
wanted = ["-Wall", "-Wextra", "-Wpedantic", "-Wshadow", "-Wconversion", "-Werror"]
failed = False
for build in sys.argv[2:]:
    path = os.path.abspath(os.path.join(build, "compile_commands.json"))
    shown = os.path.relpath(path, root)
    try:
        with open(path) as f:
            commands = json.load(f)
    except OSError as e:
        print(f"{shown}: {e.strerror}; configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON")
        failed = True
        continue
    ours = 0
    for entry in commands:
        source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        # GoogleTest built from its source in the cross build is not ours.
        if not source.startswith(root + os.sep):
            continue
        # The Windows program's resource script goes to windres, which has no warnings.
        if source.endswith(".rc"):
            continue
        ours += 1
        words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        missing = [flag for flag in wanted if flag not in words]
        if missing:
            print(f"{os.path.relpath(source, root)}: compiled without {' '.join(missing)}")
            failed = True
    if ours == 0:
        print(f"{shown}: no compile command of our own sources")
        failed = True
    else:
        print(f"{shown}: {ours} compile commands checked")
sys.exit(1 if failed else 0)
PY
