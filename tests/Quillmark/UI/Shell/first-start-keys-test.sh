#!/usr/bin/env bash
# ./run.sh's first start under twm, with the pointer resting where the connect sheet comes (a user who started it
# from a terminal and waits): Ctrl+Q, one of the keys the app lends its sheets, ends the program. twm leaves the X
# focus on the root as the windows map under a pointer that doesn't move (most starts), so the keys reach the sheet
# under the pointer while the app has no active window; the test puts the focus there itself so that every run meets
# it. Run by with-window-manager.sh under xvfb-run.
set -uo pipefail
root=${1:?the checkout}
program=${2:?the Quillmark program}
source "$(dirname "$0")/run-checkout.sh"
command -v xdotool >/dev/null || { echo "xdotool is missing"; exit 1; }
command -v xwininfo >/dev/null || { echo "xwininfo is missing"; exit 1; }

work=$(mktemp -d)
pid=
finish() {
    [[ -n $pid ]] && kill "$pid" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
make_run_checkout "$work" "$root"
checkout=$work/checkout

# Where the sheet comes on a 1280 x 800 screen: in the middle of the window, itself in the middle of the screen.
xdotool mousemove 640 400
(cd "$checkout" && RUN_PROGRAM=$program ./run.sh >"$work/run.out" 2>&1) &
sheet=$(timeout 60 xdotool search --sync --onlyvisible --name "Connect an App" | head -n 1)
[[ -n $sheet ]] || { fail "no connect sheet came: $(cat "$work/run.out")"; exit 1; }
pid=$(cat "$checkout/.run/quillmark.pid" 2>/dev/null)
[[ $pid =~ ^[0-9]+$ ]] || { fail "run.sh wrote no program id"; exit 1; }

# The sheet is placed over its window once both are mapped: wait until it lies under the pointer.
under_pointer() {
    local x y width height
    eval "$(xdotool getwindowgeometry --shell "$sheet" | grep -E '^(X|Y|WIDTH|HEIGHT)=' |
        sed 's/^X=/x=/; s/^Y=/y=/; s/^WIDTH=/width=/; s/^HEIGHT=/height=/')"
    ((640 >= x && 640 < x + width && 400 >= y && 400 < y + height))
}
for _ in $(seq 200); do
    under_pointer && break
    sleep 0.1
done
under_pointer || fail "the pointer isn't on the sheet"

# The X focus on the root, where twm leaves it: keys go to the window under the pointer, the sheet. An app that held
# the focus a moment ago lets its windows go inactive shortly after it loses it (Qt waits 400 ms for a focus coming
# back), which nothing outside the app shows, hence the one pause.
rootwindow=$(xwininfo -root | awk '/Window id:/ {print $4}')
xdotool windowfocus --sync "$rootwindow"
sleep 1
xdotool key ctrl+q
for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    fail "Ctrl+Q on the first start's sheet didn't end the program"
else
    pid=
fi
((failures == 0)) && echo "ok: Ctrl+Q on the first start's sheet ends the program"
exit $((failures > 0))
