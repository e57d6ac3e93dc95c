#!/usr/bin/env bash
# One Quillmark per data folder, with real processes (offscreen: no display needed). Started several at once on
# one folder, exactly one stays: it holds the lock file in the data folder, and every other start hands its
# documents to it and ends. Half the rounds set their socket up slowly (a preloaded listen that takes 400 ms), so
# every later start finds no one listening yet, as on a busy machine. A start while the lock is held by something
# that doesn't answer ends with its sentence and never opens the store. A holder killed with SIGKILL leaves no lock
# behind: the next start runs.
set -uo pipefail
program=${1:?the Quillmark program}
slowListen=${2:?the preloaded library that slows listen}
rounds=${QM_INSTANCE_ROUNDS:-4}
size=${QM_INSTANCE_GROUP:-3}
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

work=$(mktemp -d)
pids=()
finish() {
    for pid in "${pids[@]}"; do
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap finish EXIT

mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime QM_SIMULATE=1 QT_QPA_PLATFORM=offscreen
# Each part works on a data folder of its own.
use() {
    export XDG_DATA_HOME=$work/$1/data XDG_CONFIG_HOME=$work/$1/config XDG_CACHE_HOME=$work/$1/cache \
        XDG_STATE_HOME=$work/$1/state
    data=$XDG_DATA_HOME/Quillmark
    log=$XDG_STATE_HOME/Quillmark/Logs/quillmark.jsonl
    # The program's socket for this data folder: the first 16 hex digits of the SHA-256 of its resolved path.
    socket=$work/runtime/Quillmark-$(printf %s "$(realpath -m "$data")" | sha256sum | cut -c1-16).socket
}
living() {
    local count=0 pid
    for pid in "$@"; do
        kill -0 "$pid" 2>/dev/null && count=$((count + 1))
    done
    echo "$count"
}
# Ends a program with SIGTERM (its quit path) and waits for it, at most 20 s.
stop() {
    kill -TERM "$1" 2>/dev/null
    for _ in $(seq 200); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}
# Starts one program on the current data folder and waits until it is up (its socket and its log), at most 20 s.
startAlone() {
    "$program" >"$work/$1.out" 2>"$work/$1.err" &
    pids=($!)
    for _ in $(seq 200); do
        [[ -S $socket && -s $log ]] && break
        sleep 0.1
    done
    [[ -S $socket ]] || fail "the first start on the $1 folder never came up: $(cat "$work/$1.err")"
}
# Starts `size` programs held at a barrier (a lock file this script holds), then lets them all go at once.
startTogether() {
    local name=$1 preload=$2 barrier=$work/barrier i
    : >"$barrier"
    exec 8<"$barrier"
    flock -x 8
    pids=()
    for i in $(seq "$size"); do
        LD_PRELOAD=$preload bash -c 'exec 9<"$1"; flock -s 9; exec 9<&-; shift; exec "$@"' _ "$barrier" \
            "$program" >"$work/$name-$i.out" 2>"$work/$name-$i.err" 8<&- &
        pids+=($!)
    done
    exec 8<&-
}

# Several starts at once: one runs, the others hand over and end.
use together
for round in $(seq "$rounds"); do
    preload=
    ((round % 2)) && preload=$slowListen
    startTogether "$round" "$preload"
    for _ in $(seq 300); do
        [[ $(living "${pids[@]}") -le 1 ]] && break
        sleep 0.1
    done
    running=$(living "${pids[@]}")
    [[ $running == 1 ]] ||
        fail "round $round: $running of $size starts on one data folder are running, not 1: $(cat "$work/$round"-*.err)"
    for i in $(seq "$size"); do
        pid=${pids[$((i - 1))]}
        if kill -0 "$pid" 2>/dev/null; then
            [[ -S $socket ]] || fail "round $round: the one running listens for later starts"
            stop "$pid"
        else
            wait "$pid"
            status=$?
            [[ $status == 0 ]] || fail "round $round: a start that hands over ends with 0, not $status"
            grep -qF "already running" "$work/$round-$i.out" ||
                fail "round $round: a start that hands over says so: $(cat "$work/$round-$i.out" "$work/$round-$i.err")"
        fi
    done
    pids=()
done

# The lock held by something that never answers (this script): the start waits, then ends with its sentence,
# without the store, the log or a window.
use held
mkdir -p "$data"
exec 7>"$data/Quillmark.lock"
flock -x 7
"$program" >"$work/held.out" 2>"$work/held.err" 7>&- &
pids=($!)
for _ in $(seq 150); do
    kill -0 "${pids[0]}" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "${pids[0]}" 2>/dev/null; then
    fail "a start while another holds the data folder's lock ran anyway"
    stop "${pids[0]}"
else
    wait "${pids[0]}"
    status=$?
    [[ $status == 1 ]] || fail "a start that got no answer ends with 1, not $status"
    grep -qF "Quillmark is already running with the data folder $data but didn't answer" "$work/held.err" ||
        fail "a start that got no answer says why: $(cat "$work/held.out" "$work/held.err")"
fi
[[ ! -e $data/projects && ! -e $log ]] || fail "a start without the lock opens neither the store nor the log"
pids=()
exec 7>&-

# One data folder named other ways (a link, "//", "/.", a path through ".."), as a checkout reached through a
# link names it: each later start reaches the running one, hands its document over and ends at once.
use named
mkdir -p "$XDG_DATA_HOME" "$work/named/elsewhere"
ln -s "$XDG_DATA_HOME" "$work/named/link"
startAlone named
i=0
for spelled in "$work/named/link" "$work//named/data" "$work/named/data/." "$work/named/elsewhere/../data"; do
    i=$((i + 1))
    XDG_DATA_HOME=$spelled "$program" "$work/named/Notes$i.xcodeproj" >"$work/named-$i.out" 2>"$work/named-$i.err"
    status=$?
    [[ $status == 0 ]] || fail "a start naming the data folder $spelled ends with 0, not $status: $(cat "$work/named-$i.err")"
    grep -qF "already running: its window comes to the front" "$work/named-$i.out" ||
        fail "a start naming the data folder $spelled hands over: $(cat "$work/named-$i.out" "$work/named-$i.err")"
done
kill -0 "${pids[0]}" 2>/dev/null || fail "the first start on the named folder still runs"
stop "${pids[0]}"
pids=()

# A holder killed outright leaves its socket behind but no lock: the next start runs.
use killed
startAlone killed
kill -KILL "${pids[0]}"
wait "${pids[0]}" 2>/dev/null
[[ -S $socket ]] || fail "a killed holder leaves its socket behind (what this part starts past)"
# The next start comes up: it writes its start to the log, and it is still running afterwards.
before=$(wc -l <"$log")
"$program" >"$work/next.out" 2>"$work/next.err" &
pids=($!)
came=
for _ in $(seq 200); do
    kill -0 "${pids[0]}" 2>/dev/null || break
    if [[ $(wc -l <"$log") -gt $before && -S $socket ]]; then
        came=1
        break
    fi
    sleep 0.1
done
kill -0 "${pids[0]}" 2>/dev/null || came=
[[ -n $came ]] || fail "after a holder was killed the next start runs: $(cat "$work/next.out" "$work/next.err")"
stop "${pids[0]}"
pids=()

exit $((failures > 0))
