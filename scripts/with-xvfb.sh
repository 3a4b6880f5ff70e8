#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private Xvfb server large enough for the biggest window, and stops
# the server afterwards. The server does not reset between its clients (the tests run one after another).
set -euo pipefail

display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 2560x1920x24 -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT

# Xvfb writes its display number once it accepts clients.
for _ in $(seq 1 200); do
    [[ -s "$display_file" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "with-xvfb: Xvfb did not start" >&2; exit 1; }
    sleep 0.05
done
[[ -s "$display_file" ]] || { echo "with-xvfb: Xvfb did not report a display" >&2; exit 1; }

export DISPLAY=":$(head -n1 "$display_file")"
"$@"
