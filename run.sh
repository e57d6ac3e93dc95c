#!/usr/bin/env bash
# Starts Quillmark with every outside service simulated (Apple, Cloudflare, R2, FTP, the web) and the stand-in
# tools, on a data, settings and cache folder of its own in .run/, so a try never touches your own. The first start
# copies a sample Xcode project that still needs setting up into .run/projects and opens it.
#   ./run.sh               everything simulated
#   ./run.sh --real-hosts  Apple simulated, uploads and live checks on the hosts App Settings names
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

simulate=1
for argument in "$@"; do
    case $argument in
    --real-hosts) simulate=apple ;;
    -h | --help)
        sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "run.sh: unknown option $argument (try --help)" >&2
        exit 2
        ;;
    esac
done

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    echo "run.sh: no display to open Quillmark's window on; run it on a virtual one: xvfb-run -a ./run.sh $*" >&2
    exit 1
fi

bash scripts/install-deps.sh

# An optimised build of its own, beside the tests' build/.
BUILD_DIR=${RUN_BUILD_DIR:-build-run}
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$BUILD_DIR" --target Quillmark -j "${RUN_JOBS:-$(nproc)}"

# Private folders: the run's own home (Xcode archives go under it), data, settings, caches and logs.
run=$root/.run
mkdir -p "$run/home" "$run/data" "$run/config" "$run/cache" "$run/state" "$run/projects"
if [[ -z ${XAUTHORITY:-} && -f ${HOME:-}/.Xauthority ]]; then
    export XAUTHORITY=$HOME/.Xauthority # the display's key stays where it is
fi
export HOME=$run/home XDG_DATA_HOME=$run/data XDG_CONFIG_HOME=$run/config XDG_CACHE_HOME=$run/cache \
    XDG_STATE_HOME=$run/state QM_SIMULATE=$simulate

# The first start: a sample project that needs setting up, as a git repository of its own, opened as a document.
documents=()
sample=$run/projects/Tally
if [[ ! -d $sample ]]; then
    cp -R tests/data/projects/Tally "$sample"
    git -C "$sample" init -q -b main
    git -C "$sample" add -A
    git -C "$sample" -c user.name=Quillmark -c user.email=run@quillmark.invalid commit -q -m "The sample project"
    documents+=("$sample/Tally.xcodeproj")
fi

# The simulated Cloudflare account holds one active domain, example.com, so the hosting guide can set up
# hosting at an address under it (updates.example.com) without editing the account's state by hand.
cloudflare=$XDG_DATA_HOME/Quillmark/Simulation/Cloudflare
if [[ $simulate == 1 && ! -e $cloudflare/cloudflare.json ]]; then
    mkdir -p "$cloudflare"
    cp tests/data/simulation/cloudflare.json "$cloudflare/cloudflare.json"
fi

echo "Quillmark runs on simulated services; its folders are in $run (delete it to start afresh)."
if [[ $simulate == 1 ]]; then
    echo "Its simulated Cloudflare account holds example.com: in the hosting guide, use an address such as updates.example.com."
fi
exec "$BUILD_DIR/bin/Quillmark" "${documents[@]}"
