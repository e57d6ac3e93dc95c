#!/usr/bin/env bash
# Two ./run.sh started at the same moment, on a fresh .run and on a used one, again and again, on the program already
# built and a display of its own: one Quillmark and one keyring run, the pid file names that Quillmark, the sample
# is copied once, the start that hands over ends well, a secret saved afterwards is kept without any keyring asking
# for a password and is read back after a restart, and quitting leaves nothing running. In each round the first
# process to claim the data folder is slowed by a second (the preloaded $3), so the app started first is the last
# to claim it, as on a busy machine.
set -uo pipefail
root=${1:?the checkout}
program=${2:?the Quillmark program}
slowFirstClaim=${3:?the preloaded library that slows the first claim}
source "$(dirname "$0")/run-checkout.sh"

work=$(mktemp -d)
starts=()
finish() {
    for start in "${starts[@]}"; do
        kill "$start" 2>/dev/null
        wait "$start" 2>/dev/null
    done
    rm -rf "$work"
}
trap finish EXIT

make_run_checkout "$work" "$root"
checkout=$work/checkout
run=$checkout/.run
export RUN_PROGRAM=$program

# The processes of this run whose command is $1 and whose environment holds $2.
processes() {
    local pid
    for pid in $(pgrep -x "$1"); do
        tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "$2" && echo "$pid"
    done
}
apps() { processes Quillmark "XDG_DATA_HOME=$run/data"; }
keyrings() { processes gnome-keyring-d "XDG_DATA_HOME=$run/keyring"; }
listening() { compgen -G "$run/runtime/Quillmark-*.socket" >/dev/null; }
# The app is listening (its socket is made once it holds the data folder) with the keyring's bus and its id written.
started() { listening && [[ -s $run/keyring/bus-address && -s $run/quillmark.pid ]]; }
secret() { DBUS_SESSION_BUS_ADDRESS=$(cat "$run/keyring/bus-address") timeout 30 secret-tool "$@"; }

# Quits every app of the run its way (one not named by the pid file too, so a failed round doesn't leave it running),
# then waits for the starts, which end with their app; nothing of the run is left.
quit() {
    local app
    for app in $(apps); do
        kill -TERM "$app" 2>/dev/null
    done
    for start in "${starts[@]}"; do
        wait "$start" 2>/dev/null
    done
    starts=()
    [[ -z $(apps) && -z $(keyrings) ]] || fail "$1: quitting leaves nothing running: apps $(apps), keyrings $(keyrings)"
    [[ ! -e $run/quillmark.pid && ! -e $run/keyring/bus-address ]] ||
        fail "$1: quitting leaves no pid file or bus address: $(ls -A "$run" "$run/keyring")"
    ! listening || fail "$1: quitting leaves no socket"
}

rounds=0
for round in fresh used fresh used; do
    rounds=$((rounds + 1))
    [[ $round == fresh ]] && rm -rf "$run"
    export LD_PRELOAD=$slowFirstClaim QM_SLOW_CLAIM_MARKER=$work/claimed-$rounds
    "$checkout/run.sh" >"$work/a.out" 2>&1 &
    a=$!
    "$checkout/run.sh" >"$work/b.out" 2>&1 &
    b=$!
    unset LD_PRELOAD QM_SLOW_CLAIM_MARKER
    starts=("$a" "$b")
    # One of the two hands over to the app the other runs, and ends with 0. By then that app is listening.
    wait -n -p handed "$a" "$b"
    status=$?
    [[ $status == 0 ]] || fail "$round: the start that handed over ends with 0, not $status"
    if [[ $handed == "$a" ]]; then starts=("$b"); else starts=("$a"); fi
    if ! started; then
        fail "$round: the app runs once a start handed over: $(cat "$work/a.out" "$work/b.out")"
        quit "$round"
        continue
    fi
    said=$(cat "$work/a.out" "$work/b.out")
    [[ $said == *"Quillmark is already running: its window comes to the front."* ]] ||
        fail "$round: a start says it handed over: $said"
    [[ $said != *"cp:"* && $said != *WARNING* ]] || fail "$round: a start complained: $said"

    app=$(cat "$run/quillmark.pid")
    [[ $(apps) == "$app" ]] || fail "$round: one app runs, the one the pid file names ($app): $(apps)"
    [[ $(keyrings | wc -l) == 1 ]] || fail "$round: one keyring runs: $(keyrings)"
    [[ $(ls -A "$run/projects") == Tally ]] || fail "$round: the sample is copied once: $(ls -A "$run/projects")"

    # Saved now, the secret goes to the unlocked keyring (a keyring asking for a password makes secret-tool fail).
    printf "kept %s" "$round" | secret store --label=test service qm-run account "$round" ||
        fail "$round: a secret is saved without a prompt"
    quit "$round"

    "$checkout/run.sh" >"$work/again.out" 2>&1 &
    starts=($!)
    until started || ! kill -0 "${starts[0]}" 2>/dev/null; do
        sleep 0.1
    done
    started || fail "$round: a restart starts the app: $(cat "$work/again.out")"
    [[ $(secret lookup service qm-run account "$round") == "kept $round" ]] ||
        fail "$round: the secret is read back after a restart"
    quit "$round, restarted"
done

exit $((failures > 0))
