#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The start command as a new user types it, watched: tools/run.sh installs, builds and then
# becomes the program (exec), which must come up and still be running a few seconds later. Qt's
# offscreen platform stands in for a display: the start list brings no X server.
set -uo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
bash tools/run.sh &
runner=$!
for ((second = 0; second < 1800; second++)); do
    if [ "$(cat "/proc/$runner/comm" 2>/dev/null)" = morvex ]; then
        sleep 5
        if kill -0 "$runner" 2>/dev/null; then
            echo "the program started and was still running 5 s later"
            kill "$runner"
            wait "$runner" 2>/dev/null
            exit 0
        fi
        break
    fi
    kill -0 "$runner" 2>/dev/null || break
    sleep 1
done
wait "$runner"
status=$?
echo "the program did not keep running: tools/run.sh ended with status $status" >&2
exit 1
