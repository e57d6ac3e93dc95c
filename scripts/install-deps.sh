#!/usr/bin/env bash
# Installs the Debian packages Quillmark needs. Idempotent: packages already present are not fetched again.
#   scripts/install-deps.sh        everything: building, running, the tests and their peers (./test.sh)
#   scripts/install-deps.sh --app  only what building and running the app needs (./run.sh)
set -euo pipefail

scope=all
case ${1:-} in
--app) scope=app ;;
"") ;;
*)
    echo "usage: $0 [--app]" >&2
    exit 2
    ;;
esac

# What building and running the app needs; ./run.sh installs these alone.
app_packages=(
    build-essential cmake ninja-build pkg-config git curl ca-certificates
    nlohmann-json3-dev libexpat1-dev libplist-dev libicu-dev libsodium-dev libssl-dev
    libcurl4-openssl-dev libarchive-dev libcmark-gfm-dev libcmark-gfm-extensions-dev
    libsecret-1-dev libglib2.0-dev libglib2.0-bin
    qt6-base-dev qt6-image-formats-plugins libxcb1-dev
    # the app's window under a virtual display (run.sh's hint)
    xvfb xauth
    # the simulated run's own keyring (scripts/with-run-keyring.sh): dbus-daemon, dbus-send, gnome-keyring-daemon
    dbus-daemon dbus-bin gnome-keyring
)
# What the tests and the benchmarks add.
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev
    # screenshots of the window, and the check of the desktop entry in dist/; twm frames the windows of the tests
    # that need a window manager, where xdotool types keys through the X server
    imagemagick desktop-file-utils twm xdotool
    # peers and cross-checks used by the tests
    unzip zip openssl openssh-client python3 libxml2-utils python3-openstep-plist icnsutils
    diffutils
    chromium iproute2
    dbus-x11 libsecret-tools gvfs python3-dbusmock
    clang lld llvm
    # FTP peers: a scriptable server (with FTPS through python3-openssl) and a real daemon
    python3-pyftpdlib python3-openssl vsftpd
    nginx python3-botocore
    # peers of the benchmarks in bench/ (run by hand)
    jq
    rclone awscli
)
packages=("${app_packages[@]}")
if [[ $scope == all ]]; then
    packages+=("${test_packages[@]}")
    # s3rver comes from npm: Node.js from Debian unless a Node.js with npm is already installed.
    if ! command -v npm >/dev/null 2>&1; then
        packages+=(nodejs npm)
    fi
fi

# One query for every package: asked one at a time, they cost seconds on each ./run.sh.
declare -A installed=()
while read -r name status; do
    if [[ $status == "install ok installed" ]]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
    if [[ -z ${installed[$p]:-} ]]; then missing+=("$p"); fi
done

if ((${#missing[@]})); then
    SUDO=""
    if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    # One line instead of apt's hundreds; its whole output is shown only when it fails.
    echo "Installing ${#missing[@]} Debian packages: ${missing[*]}"
    log=$(mktemp "${TMPDIR:-/tmp}/quillmark-apt.XXXXXX")
    if ! { $SUDO apt-get update && $SUDO apt-get install -y --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        echo "$0: installing the packages failed (apt's output is above)" >&2
        exit 1
    fi
    rm -f "$log"
fi

# Test peers from npm, pinned by tools/node/package-lock.json, installed beside it (node_modules is not committed).
if [[ $scope == all ]]; then
    node_dir="$(cd "$(dirname "$0")/.." && pwd)/tools/node"
    if [[ ! -x "$node_dir/node_modules/.bin/s3rver" ]]; then
        (cd "$node_dir" && npm ci --no-audit --no-fund --loglevel=error)
    fi
fi
