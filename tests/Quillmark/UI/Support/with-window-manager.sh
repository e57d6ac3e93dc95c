#!/usr/bin/env bash
# Runs a command on the X display it is started on (xvfb-run's) with twm managing the windows, so they get title
# bars and frames as on a user's desktop (a bare Xvfb has none). QM_WINDOW_MANAGER tells the tests one is there.
# Usage: xvfb-run -a with-window-manager.sh <command> [arguments...]
set -euo pipefail
: "${DISPLAY:?no X display: run this under xvfb-run}"
config=$(mktemp)
# Windows go where they ask to be, never where a click that nobody makes would put them.
printf '%s\n' 'RandomPlacement' 'UsePPosition "on"' 'NoGrabServer' 'TitleFont "fixed"' 'MenuFont "fixed"' \
    'IconFont "fixed"' 'ResizeFont "fixed"' 'IconManagerFont "fixed"' >"$config"
twm -f "$config" >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true; rm -f "$config"' EXIT
# twm frames windows that map before it is up too, so the command needn't wait for it.
QM_WINDOW_MANAGER=twm "$@"
