#!/usr/bin/env bash
# Runs a command beside a Secret Service of its own, as a desktop keeps one, so the secrets ./run.sh's Quillmark
# saves outlive a restart without going near the user's keyring: a private D-Bus session bus and a gnome-keyring
# (secrets only) whose keyring files stay in <folder>, its keyring made and unlocked with the password kept there
# before the command starts. The desktop's own bus, where notifications go, is handed on in QM_DESKTOP_BUS. The
# keyring stops when the command ends; one a start before left running (it was killed) is stopped first.
#   scripts/with-run-keyring.sh <folder> <command> [arguments…]
#   scripts/with-run-keyring.sh - <command> [arguments…]    no keyring: the command keeps the session bus it has
# QM_PID_FILE names a file that gets the command's id once it runs. QM_RUN_LOCK_FD names a descriptor holding the
# run's lock: this script keeps it until the keyring has stopped, and neither the command nor the keyring gets it.
# Without dbus-daemon, dbus-send or gnome-keyring-daemon the command runs without one, and Quillmark refuses to save
# a secret, saying why.
set -uo pipefail

folder=${1:?usage: $0 <folder> <command> [arguments…]}
shift
(($# > 0)) || {
    echo "usage: $0 <folder> <command> [arguments…]" >&2
    exit 2
}
lock_fd=${QM_RUN_LOCK_FD:-}
[[ $lock_fd =~ ^[0-9]+$ ]] || lock_fd=

# Runs its arguments in place of the (sub)shell it is called in, without the run's lock, so nothing they leave
# running holds it after this script has ended.
without_lock() {
    [[ -n $lock_fd ]] && eval "exec $lock_fd>&-"
    exec "$@"
}

# The command runs as a job of its own, so Ctrl+C and a SIGTERM sent to ./run.sh reach it and it quits its way; its
# id goes to QM_PID_FILE for a start that looks whether it runs. Returns the command's status.
run_command() {
    set -m
    (without_lock "$@") &
    child=$!
    set +m
    [[ -n ${QM_PID_FILE:-} ]] && echo "$child" >"$QM_PID_FILE"
    trap 'kill -INT "$child" 2>/dev/null' INT
    trap 'kill -TERM "$child" 2>/dev/null' TERM
    local status
    while :; do
        wait "$child"
        status=$?
        kill -0 "$child" 2>/dev/null || break
    done
    # The file names a program that has ended: a later start finds none running.
    if [[ -n ${QM_PID_FILE:-} && $(cat "$QM_PID_FILE" 2>/dev/null) == "$child" ]]; then
        rm -f "$QM_PID_FILE"
    fi
    return "$status"
}

if [[ $folder == - ]]; then
    run_command "$@"
    exit
fi

mkdir -p "$folder" && chmod 700 "$folder"
address_file=$folder/bus-address
daemons_file=$folder/daemons

# The desktop's bus, before the command's session bus becomes the private one.
desktop=${DBUS_SESSION_BUS_ADDRESS:-}
if [[ -z $desktop && -n ${XDG_RUNTIME_DIR:-} && -S $XDG_RUNTIME_DIR/bus ]]; then
    desktop=unix:path=$XDG_RUNTIME_DIR/bus
fi
export QM_DESKTOP_BUS=$desktop

# Without a keyring of its own the command gets a session bus where nothing answers: it keeps no secret rather
# than putting the simulation's into the user's keyring.
nowhere=unix:path=$folder/no-bus
declare -A package=([dbus-daemon]=dbus-daemon [dbus-send]=dbus-bin [gnome-keyring-daemon]=gnome-keyring)
for tool in dbus-daemon dbus-send gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing, so Quillmark can't keep secrets (install the Debian package ${package[$tool]}:" \
            "scripts/install-deps.sh --app)." >&2
        DBUS_SESSION_BUS_ADDRESS=$nowhere run_command "$@"
        exit
    fi
done

# Stops a daemon of the run and waits until it has ended (SIGKILL after 5 s), so its keyring files and sockets are
# free once this script lets the run's lock go and the next start makes its own.
end_daemon() {
    local pid=$1 state
    kill "$pid" 2>/dev/null || return 0
    for try in $(seq 60); do
        state=$(ps -o stat= -p "$pid" 2>/dev/null) || return 0
        [[ $state == Z* ]] && return 0
        ((try == 50)) && kill -KILL "$pid" 2>/dev/null
        sleep 0.1
    done
}

# A keyring left by a start that was killed would hold the keyring files beside this one's.
if [[ -s $daemons_file ]]; then
    while read -r pid name; do
        [[ $pid =~ ^[0-9]+$ && $(cat "/proc/$pid/comm" 2>/dev/null) == "$name" ]] && end_daemon "$pid"
    done <"$daemons_file"
fi
rm -f "$address_file" "$daemons_file"

# A session bus that starts no service on demand: a client asking for the secrets before the run's keyring owns
# their name would otherwise get a gnome-keyring D-Bus started itself, on the run's data folder, which then holds
# the name with an empty keyring.
cat >"$folder/bus.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

address=
bus_pid=
keyring_pid=
stop() {
    [[ -n $keyring_pid ]] && end_daemon "$keyring_pid"
    [[ -n $bus_pid ]] && end_daemon "$bus_pid"
    if [[ -n $address && $(cat "$address_file" 2>/dev/null) == "$address" ]]; then
        rm -f "$address_file" "$daemons_file"
    fi
}
trap stop EXIT

{
    read -r address
    read -r bus_pid
} < <(without_lock dbus-daemon --config-file="$folder/bus.conf" --fork --nopidfile --print-address=1 --print-pid=1)
if [[ -z ${address:-} || -z ${bus_pid:-} ]]; then
    echo "The private D-Bus bus didn't start, so Quillmark can't keep secrets." >&2
    address=
    bus_pid=
    DBUS_SESSION_BUS_ADDRESS=$nowhere run_command "$@"
    exit
fi
echo "$bus_pid dbus-daemon" >"$daemons_file"

# The keyring's password only unlocks this folder's own keyring; it is made once and kept beside it.
if [[ ! -s $folder/password ]]; then
    (umask 077 && head -c 32 /dev/urandom | base64 >"$folder/password")
fi
mkdir -p "$folder/runtime" && chmod 700 "$folder/runtime"
# The default keyring is there and unlocked before the command starts, so saving a secret never asks for a
# keyring's password.
on_bus() {
    DBUS_SESSION_BUS_ADDRESS=$address dbus-send --session --print-reply "$@" 2>/dev/null
}
unlocked() {
    on_bus --dest=org.freedesktop.secrets /org/freedesktop/secrets/aliases/default \
        org.freedesktop.DBus.Properties.Get string:org.freedesktop.Secret.Collection string:Locked |
        grep -q "boolean false"
}
if (DBUS_SESSION_BUS_ADDRESS=$address XDG_DATA_HOME=$folder XDG_RUNTIME_DIR=$folder/runtime \
    without_lock gnome-keyring-daemon --daemonize --unlock --components=secrets <"$folder/password" >/dev/null); then
    for _ in $(seq 50); do
        unlocked && break
        sleep 0.1
    done
    unlocked || echo "The private keyring isn't unlocked, so Quillmark may ask for its password." >&2
    keyring_pid=$(on_bus --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets | sed -n 's/.*uint32 //p')
    [[ -n $keyring_pid ]] && echo "$keyring_pid $(cat "/proc/$keyring_pid/comm" 2>/dev/null)" >>"$daemons_file"
else
    echo "The private keyring didn't start, so Quillmark can't keep secrets." >&2
fi
echo "$address" >"$address_file"

DBUS_SESSION_BUS_ADDRESS=$address run_command "$@"
