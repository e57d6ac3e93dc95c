#!/usr/bin/env bash
# ./run.sh's first start under twm: Ctrl+Q, one of the keys the app lends its sheets, ends the program wherever the
# keyboard rests while the connect sheet shows. twm leaves the X focus on the root as the windows map under a pointer
# that doesn't move (most starts), so keys reach the window under the pointer while the app has no active window:
# the sheet, or the main window beside it, which the sheet blocks. A click on the main window gives it the X focus
# instead. The test puts the focus there itself so that every run meets each case. Run by with-window-manager.sh
# under xvfb-run.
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
rootwindow=$(xwininfo -root | awk '/Window id:/ {print $4}')

# x, y, width and height of a window, as shell variables.
geometry() {
    xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)=' |
        sed 's/^X=/x=/; s/^Y=/y=/; s/^WIDTH=/width=/; s/^HEIGHT=/height=/'
}
# Whether the point $2,$3 lies on window $1.
covers() {
    local x y width height
    eval "$(geometry "$1")"
    (($2 >= x && $2 < x + width && $3 >= y && $3 < y + height))
}

# One first start: the pointer where the sheet comes (sheet) or on the main window beside it (beside), the X focus on
# the root (root) or on the main window (main); then Ctrl+Q.
first_start() {
    local pointer=$1 focus=$2 what
    what="the pointer $([[ $1 == sheet ]] && echo "on the sheet" || echo "on the main window beside the sheet"),"
    what+=" the X focus $([[ $2 == root ]] && echo "on the root" || echo "on the main window")"
    # Where the sheet comes on a 1280 x 800 screen: in the middle of the window, itself in the middle of the screen.
    xdotool mousemove 640 400
    (cd "$checkout" && RUN_PROGRAM=$program ./run.sh >"$work/run.out" 2>&1) &
    local sheet main
    sheet=$(timeout 60 xdotool search --sync --onlyvisible --name "Connect an App" | head -n 1)
    [[ -n $sheet ]] || { fail "$what: no connect sheet came: $(cat "$work/run.out")"; return; }
    pid=$(cat "$checkout/.run/quillmark.pid" 2>/dev/null)
    [[ $pid =~ ^[0-9]+$ ]] || { fail "$what: run.sh wrote no program id"; return; }
    main=$(xdotool search --onlyvisible --name '^Quillmark$' | head -n 1)
    [[ -n $main ]] || { fail "$what: no main window"; return; }

    # The sheet is placed over its window once both are mapped: wait until it lies under the middle of the screen.
    for _ in $(seq 200); do
        covers "$sheet" 640 400 && break
        sleep 0.1
    done
    covers "$sheet" 640 400 || fail "$what: the sheet isn't in the middle of the screen"
    if [[ $pointer == beside ]]; then
        local x y width height
        eval "$(geometry "$main")"
        xdotool mousemove $((x + 20)) $((y + height - 20))
        covers "$main" $((x + 20)) $((y + height - 20)) && ! covers "$sheet" $((x + 20)) $((y + height - 20)) ||
            fail "$what: the pointer isn't on the main window beside the sheet"
    fi

    # An app that held the focus a moment ago lets its windows go inactive shortly after it loses it (Qt waits 400 ms
    # for a focus coming back), which nothing outside the app shows, hence the one pause.
    if [[ $focus == root ]]; then
        xdotool windowfocus --sync "$rootwindow"
    else
        xdotool windowfocus --sync "$main"
    fi
    sleep 1
    xdotool key ctrl+q
    for _ in $(seq 200); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        fail "$what: Ctrl+Q on the first start's sheet didn't end the program"
        kill "$pid" 2>/dev/null
    fi
    # run.sh ends once the program and its keyring have; the next start takes its place.
    wait
    pid=
}

first_start sheet root
first_start beside root
first_start beside main
first_start sheet main
((failures == 0)) && echo "ok: Ctrl+Q on the first start's sheet ends the program wherever the keyboard rests"
exit $((failures > 0))
