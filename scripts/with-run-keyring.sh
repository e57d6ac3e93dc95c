#!/usr/bin/env bash
# Runs a command beside a Secret Service of its own, as a desktop keeps one, so the secrets ./run.sh's Quillmark
# saves outlive a restart without going near the user's keyring: a private D-Bus session bus and a gnome-keyring
# (secrets only) whose keyring files stay in <folder>. The desktop's own bus, where notifications go, is handed on in
# QM_DESKTOP_BUS. A second start while the first runs uses the first one's bus; the start that began it stops it
# when its command ends.
#   scripts/with-run-keyring.sh <folder> <command> [arguments…]
# Without dbus-daemon, dbus-send or gnome-keyring-daemon the command runs without one, and Quillmark refuses to save
# a secret, saying why.
set -uo pipefail

folder=${1:?usage: $0 <folder> <command> [arguments…]}
shift
(($# > 0)) || {
    echo "usage: $0 <folder> <command> [arguments…]" >&2
    exit 2
}
mkdir -p "$folder" && chmod 700 "$folder"
address_file=$folder/bus-address

# The desktop's bus, before the command's session bus becomes the private one.
desktop=${DBUS_SESSION_BUS_ADDRESS:-}
if [[ -z $desktop && -n ${XDG_RUNTIME_DIR:-} && -S $XDG_RUNTIME_DIR/bus ]]; then
    desktop=unix:path=$XDG_RUNTIME_DIR/bus
fi
export QM_DESKTOP_BUS=$desktop

answers() {
    DBUS_SESSION_BUS_ADDRESS=$1 dbus-send --session --print-reply --dest=org.freedesktop.secrets \
        /org/freedesktop/secrets org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1
}

# Another start's keyring, still running: share it.
if [[ -s $address_file ]] && command -v dbus-send >/dev/null && answers "$(<"$address_file")"; then
    DBUS_SESSION_BUS_ADDRESS=$(<"$address_file") exec "$@"
fi

# Without a keyring of its own the command gets a session bus where nothing answers: it keeps no secret rather
# than putting the simulation's into the user's keyring.
nowhere=unix:path=$folder/no-bus
declare -A package=([dbus-daemon]=dbus-daemon [dbus-send]=dbus-bin [gnome-keyring-daemon]=gnome-keyring)
for tool in dbus-daemon dbus-send gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing, so Quillmark can't keep secrets (install the Debian package ${package[$tool]}:" \
            "scripts/install-deps.sh --app)." >&2
        DBUS_SESSION_BUS_ADDRESS=$nowhere exec "$@"
    fi
done

bus_pid=
keyring_pid=
stop() {
    rm -f "$address_file"
    [[ -n $keyring_pid ]] && kill "$keyring_pid" 2>/dev/null
    [[ -n $bus_pid ]] && kill "$bus_pid" 2>/dev/null
}
trap stop EXIT

{
    read -r address
    read -r bus_pid
} < <(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1)
if [[ -z ${address:-} || -z ${bus_pid:-} ]]; then
    echo "The private D-Bus bus didn't start, so Quillmark can't keep secrets." >&2
    bus_pid=
    DBUS_SESSION_BUS_ADDRESS=$nowhere exec "$@"
fi

# The keyring's password only unlocks this folder's own keyring; it is made once and kept beside it.
if [[ ! -s $folder/password ]]; then
    (umask 077 && head -c 32 /dev/urandom | base64 >"$folder/password")
fi
mkdir -p "$folder/runtime" && chmod 700 "$folder/runtime"
if lines=$(DBUS_SESSION_BUS_ADDRESS=$address XDG_DATA_HOME=$folder XDG_RUNTIME_DIR=$folder/runtime \
    gnome-keyring-daemon --daemonize --unlock --components=secrets <"$folder/password"); then
    while IFS= read -r line; do
        [[ $line == GNOME_KEYRING_PID=* ]] && keyring_pid=${line#GNOME_KEYRING_PID=}
    done <<<"$lines"
else
    echo "The private keyring didn't start, so Quillmark can't keep secrets." >&2
fi
echo "$address" >"$address_file"

# The command runs as a job of its own, so Ctrl+C and a SIGTERM sent to ./run.sh reach it and it quits its way.
set -m
DBUS_SESSION_BUS_ADDRESS=$address "$@" &
child=$!
# The app's own id, for a start that looks whether it runs (run.sh's QM_PID_FILE).
[[ -n ${QM_PID_FILE:-} ]] && echo "$child" >"$QM_PID_FILE"
trap 'kill -INT "$child" 2>/dev/null' INT
trap 'kill -TERM "$child" 2>/dev/null' TERM
while :; do
    wait "$child"
    status=$?
    kill -0 "$child" 2>/dev/null || break
done
exit "$status"
