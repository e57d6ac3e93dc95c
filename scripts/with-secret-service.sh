#!/usr/bin/env bash
# Runs a command beside a private Secret Service: its own D-Bus session bus and an unlocked
# gnome-keyring (secrets component only) in a temporary HOME, so nothing touches the user's keyring.
#   scripts/with-secret-service.sh ctest --output-on-failure
# The command sees QM_PRIVATE_SECRET_SERVICE=1; the keychain tests only write items when it is set.
set -euo pipefail

if (($# == 0)); then
    echo "usage: $0 <command> [arguments…]" >&2
    exit 2
fi
declare -A package=([dbus-run-session]=dbus-daemon [gnome-keyring-daemon]=gnome-keyring)
for tool in dbus-run-session gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null; then
        echo "$0: $tool is missing (install the Debian package ${package[$tool]})" >&2
        exit 127
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/qm-secret-service.XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL

# The inner shell runs on the private bus; the daemon ends with the bus when the command returns.
dbus-run-session -- bash -c '
    set -euo pipefail
    # The password only unlocks the throw-away login keyring of this temporary HOME.
    # A keyring that fails to start is reported; the command still runs and its keychain tests skip.
    if ! env_lines=$(printf "%s" "quillmark-test-password" |
        gnome-keyring-daemon --daemonize --unlock --components=secrets); then
        echo "with-secret-service: gnome-keyring-daemon did not start" >&2
        env_lines=""
    fi
    while IFS= read -r line; do
        [[ $line == *=* ]] && export "$line"
    done <<<"$env_lines"
    export QM_PRIVATE_SECRET_SERVICE=1
    status=0
    "$@" || status=$?
    if [[ -n ${GNOME_KEYRING_PID:-} ]]; then kill "$GNOME_KEYRING_PID" 2>/dev/null || true; fi
    exit "$status"
' qm-with-secret-service "$@"
