#!/usr/bin/env bash
# The program ended from outside, as Ctrl+C in run.sh's terminal (SIGINT) or the system (SIGTERM) ends it: it goes
# through its quit path and ends with 0, its window's frame kept in the settings file and its single-instance socket
# removed, so the next start listens afresh instead of finding a socket left behind.
set -uo pipefail
# Job control: a background job of a script without it is started ignoring Ctrl+C, as a terminal's isn't.
set -m
program=${1:?the Quillmark program}
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

work=$(mktemp -d)
running=
finish() {
    if [[ -n $running ]]; then
        kill -KILL "$running" 2>/dev/null
        wait "$running" 2>/dev/null
    fi
    rm -rf "$work"
}
trap finish EXIT

mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
    XDG_CACHE_HOME=$work/cache XDG_STATE_HOME=$work/state QM_SIMULATE=1 QT_QPA_PLATFORM=offscreen
settings=$XDG_CONFIG_HOME/Quillmark/defaults.json
log=$XDG_STATE_HOME/Quillmark/Logs/quillmark.jsonl
socket() { compgen -G "$work/runtime/Quillmark-*.socket"; }

# Starts the program and waits until it listens and has opened its data folder (its log is written then, in the
# same step that shows the window).
start() {
    "$program" >"$work/$1.out" 2>"$work/$1.err" &
    running=$!
    for _ in $(seq 200); do
        [[ -n $(socket) && -s $log ]] && return 0
        kill -0 "$running" 2>/dev/null || break
        sleep 0.1
    done
    fail "the $1 start never came up: $(cat "$work/$1.out" "$work/$1.err")"
    exit 1
}

# Sends the signal and waits (at most 20 s) for the program to end; its exit status.
stop() {
    kill "-$1" "$running"
    for _ in $(seq 200); do
        kill -0 "$running" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$running" 2>/dev/null; then
        fail "SIG$1 didn't end the program within 20 s"
        kill -KILL "$running"
    fi
    wait "$running"
    local status=$?
    running=
    return $status
}

start first
[[ ! -e $settings ]] || ! grep -q '"MainWindow"' "$settings" || fail "a fresh start has no frame saved yet"
stop TERM
status=$?
[[ $status == 0 ]] || fail "SIGTERM ends the program through its quit path with 0, not $status: $(cat "$work/first.err")"
[[ -z $(socket) ]] || fail "the quit path removes the single-instance socket: $(socket)"
grep -q '"MainWindow"' "$settings" 2>/dev/null || fail "the quit path keeps the window's frame: $(cat "$settings" 2>&1)"

# The next start is a first start, not a hand-over; Ctrl+C ends it the same way.
start second
grep -qF "already running" "$work/second.out" && fail "the next start listens afresh: $(cat "$work/second.out")"
stop INT
status=$?
[[ $status == 0 ]] || fail "Ctrl+C ends the program through its quit path with 0, not $status: $(cat "$work/second.err")"
[[ -z $(socket) ]] || fail "Ctrl+C's quit removes the single-instance socket too: $(socket)"

exit $((failures > 0))
