#!/usr/bin/env bash
# What ./run.sh's own keyring needs, without building or starting the app: `scripts/install-deps.sh --app` asks for
# the Debian package of every tool scripts/with-run-keyring.sh uses (and the whole install asks for each package
# once); a missing tool is named with its package, and the command still runs on a session bus where nothing
# answers; with every tool the command's session bus is the private keyring's, and the desktop's bus it was given is
# handed on for notifications; a secret kept by one start is found by the next, even when its keyring is slow to
# start.
set -uo pipefail
root=${1:?the checkout}
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
desktop=unix:path=$work/desktop-bus # the desktop's session bus as the command is given it

# The tools the keyring's script looks for, and the Debian package of each on this machine.
tools=$(sed -n 's/^for tool in \(.*\); do$/\1/p' "$root/scripts/with-run-keyring.sh")
[[ $tools == *dbus-daemon* && $tools == *gnome-keyring-daemon* ]] || fail "the keyring's script lists its tools: $tools"
declare -A package=()
for tool in $tools; do
    package[$tool]=$(dpkg -S "$(command -v "$tool")" 2>/dev/null | cut -d: -f1)
    [[ -n ${package[$tool]} ]] || fail "$tool comes from a Debian package here"
done

# install-deps.sh on a machine with nothing installed: apt-get notes what it is asked to install.
mkdir -p "$work/fakes" "$work/checkout/scripts" "$work/checkout/tools/node"
cp "$root/scripts/install-deps.sh" "$work/checkout/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$work/fakes/dpkg-query"
printf '#!/bin/sh\nexit 0\n' >"$work/fakes/npm"
printf '#!/bin/sh\nexec "$@"\n' >"$work/fakes/sudo"
cat >"$work/fakes/apt-get" <<FAKE
#!/bin/sh
[ "\$1" = install ] || exit 0
shift
for argument; do case \$argument in -*) ;; *) echo "\$argument" >>"\$ASKED" ;; esac; done
FAKE
chmod +x "$work/fakes/"*
asked() {
    : >"$work/asked"
    PATH=$work/fakes:$PATH ASKED=$work/asked bash "$work/checkout/scripts/install-deps.sh" "$@" >/dev/null 2>&1 ||
        fail "install-deps.sh $* ends well with every package to install"
    cat "$work/asked"
}
app=$(asked --app)
for tool in $tools; do
    grep -qx "${package[$tool]:-none}" <<<"$app" ||
        fail "install-deps.sh --app installs ${package[$tool]:-the package} for $tool: $(tr '\n' ' ' <<<"$app")"
done
twice=$(asked | sort | uniq -d)
[[ -z $twice ]] || fail "the whole install asks for each package once, not: $twice"

# A tool missing: said with its package, and the command runs all the same, on a session bus where nothing answers
# (never the desktop's keyring), the desktop's bus handed on.
mkdir -p "$work/bin"
(cd "$work/bin" && ln -sf /bin/* /usr/bin/* . 2>/dev/null)
for tool in $tools; do
    for each in $tools; do
        if [[ -L $work/bin/$each.hidden ]]; then mv "$work/bin/$each.hidden" "$work/bin/$each"; fi
    done
    mv "$work/bin/$tool" "$work/bin/$tool.hidden"
    keyring=$work/keyring-$tool
    PATH=$work/bin DBUS_SESSION_BUS_ADDRESS=$desktop QM_DESKTOP_BUS=unix:path=/stale \
        bash "$root/scripts/with-run-keyring.sh" "$keyring" env >"$work/env" 2>"$work/said"
    said=$(cat "$work/said")
    [[ $said == "$tool is missing, so Quillmark can't keep secrets (install the Debian package ${package[$tool]}:"* ]] ||
        fail "a missing $tool is named with its package ${package[$tool]}: $said"
    grep -qx "QM_DESKTOP_BUS=$desktop" "$work/env" ||
        fail "without $tool the desktop's bus is handed on: $(grep QM_ "$work/env")"
    grep -qx "DBUS_SESSION_BUS_ADDRESS=unix:path=$keyring/no-bus" "$work/env" ||
        fail "without $tool the session bus is one where nothing answers: $(grep DBUS "$work/env")"
done

# Every tool there: the private keyring runs while the command does, on a session bus of its own; a secret kept
# there is found there.
if command -v secret-tool >/dev/null; then
    keyring=$work/keyring
    DBUS_SESSION_BUS_ADDRESS=$desktop bash "$root/scripts/with-run-keyring.sh" "$keyring" bash -c '
        env >"$1/env"
        cat "$2/bus-address" >"$1/address"
        printf kept | secret-tool store --label=test service qm account a &&
            secret-tool lookup service qm account a >"$1/found"
    ' keyring-command "$work" "$keyring" 2>"$work/said"
    grep -qx "QM_DESKTOP_BUS=$desktop" "$work/env" ||
        fail "the desktop's bus is handed on: $(grep QM_ "$work/env")"
    address=$(cat "$work/address" 2>/dev/null)
    [[ -n $address && $address != "$desktop" ]] && grep -qx "DBUS_SESSION_BUS_ADDRESS=$address" "$work/env" ||
        fail "the session bus is the private keyring's ($address): $(grep DBUS "$work/env") $(cat "$work/said")"
    [[ $(cat "$work/found" 2>/dev/null) == kept ]] || fail "a secret kept on that bus is found there: $(cat "$work/said")"
    [[ ! -e $keyring/bus-address ]] || fail "the keyring ends with the command"

    # The next start's keyring daemon is slow: it comes up only once the script has asked the private bus something,
    # as on a loaded machine. The secret kept before is found all the same, never an empty keyring D-Bus started in
    # the run's data folder instead of the run's own.
    mkdir -p "$work/slow" "$work/data" "$work/runtime"
    chmod 700 "$work/runtime"
    cat >"$work/slow/dbus-send" <<SLOW
#!/bin/sh
status=0
$(command -v dbus-send) "\$@" || status=\$?
touch "$work/slow/asked"
exit \$status
SLOW
    cat >"$work/slow/gnome-keyring-daemon" <<SLOW
#!/bin/sh
# The keyring's password comes on the standard input, which a job started with & wouldn't have.
exec 3<&0
(
    until [ -e "$work/slow/asked" ]; do sleep 0.05; done
    exec $(command -v gnome-keyring-daemon) "\$@" <&3 3<&- >/dev/null
) &
SLOW
    chmod +x "$work/slow/"*
    PATH=$work/slow:$PATH XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime DBUS_SESSION_BUS_ADDRESS=$desktop \
        bash "$root/scripts/with-run-keyring.sh" "$keyring" bash -c '
            secret-tool lookup service qm account a >"$1/found-after-slow-start"
        ' keyring-command "$work" 2>"$work/said"
    [[ $(cat "$work/found-after-slow-start" 2>/dev/null) == kept ]] ||
        fail "a secret kept by one start is found by the next, whose keyring was slow to start: $(cat "$work/said")"
    [[ ! -e $work/data/keyrings ]] || fail "no keyring is made in the run's data folder: $(ls "$work/data/keyrings")"
fi

exit $((failures > 0))
