#!/usr/bin/env bash
# Starts Quillmark with every outside service simulated (Apple, Cloudflare, R2, FTP, the web) and the stand-in
# tools, on a data, settings and cache folder of its own in .run/, so a try never touches your own. The first start
# copies a sample Xcode project that still needs setting up into .run/projects and opens it.
#   ./run.sh               everything simulated
#   ./run.sh --real-hosts  Apple simulated, uploads and live checks on the hosts App Settings names
# RUN_PROGRAM=<path> starts that Quillmark, already built, instead of installing and building.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

simulate=1
for argument in "$@"; do
    case $argument in
    --real-hosts) simulate=apple ;;
    -h | --help)
        sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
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

if [[ -n ${RUN_PROGRAM:-} ]]; then
    program=$RUN_PROGRAM
else
    bash scripts/install-deps.sh

    # An optimised build of its own, beside the tests' build/, at the tests' -O1: -O3 takes far longer to build for
    # a window that doesn't feel the difference, and makes GCC warn falsely about string copies.
    BUILD_DIR=${RUN_BUILD_DIR:-build-run}
    launcher=()
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
        -DQM_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
    cmake --build "$BUILD_DIR" --target Quillmark -j "${RUN_JOBS:-$(nproc)}"
    program=$BUILD_DIR/bin/Quillmark
fi

# Private folders: the run's own home (Xcode archives go under it), data, settings, caches and logs.
run=$root/.run
mkdir -p "$run/home" "$run/data" "$run/config" "$run/cache" "$run/state" "$run/projects"
if [[ -z ${XAUTHORITY:-} && -f ${HOME:-}/.Xauthority ]]; then
    export XAUTHORITY=$HOME/.Xauthority # the display's key stays where it is
fi
export HOME=$run/home XDG_DATA_HOME=$run/data XDG_CONFIG_HOME=$run/config XDG_CACHE_HOME=$run/cache \
    XDG_STATE_HOME=$run/state QM_SIMULATE=$simulate

# The first start: a sample project that needs setting up, as a git repository of its own, opened as a document.
# The welcome tour counts as seen, so the window opens on the sample's connect sheet rather than a tour page
# beneath it; Help > Welcome to Quillmark shows the tour.
documents=()
sample=$run/projects/Tally
if [[ ! -d $sample ]]; then
    cp -R tests/data/projects/Tally "$sample"
    git -C "$sample" init -q -b main
    git -C "$sample" add -A
    git -C "$sample" -c user.name=Quillmark -c user.email=run@quillmark.invalid commit -q -m "The sample project"
    documents+=("$sample/Tally.xcodeproj")
    settings=$XDG_CONFIG_HOME/Quillmark/defaults.json
    if [[ ! -e $settings ]]; then
        mkdir -p "$(dirname "$settings")"
        echo '{"QMWelcomeTourSeen":true}' >"$settings"
    fi
fi

# The simulated Cloudflare account holds one active domain, example.com, so the hosting guide can set up
# hosting at an address under it (updates.example.com) without editing the account's state by hand.
cloudflare=$XDG_DATA_HOME/Quillmark/Simulation/Cloudflare
if [[ $simulate == 1 && ! -e $cloudflare/cloudflare.json ]]; then
    mkdir -p "$cloudflare"
    cp tests/data/simulation/cloudflare.json "$cloudflare/cloudflare.json"
fi

if [[ $simulate == 1 ]]; then
    echo "Quillmark runs with Apple, Cloudflare, R2, FTP and the web simulated; the hosting guide can set up an"
    echo "address under the simulated domain example.com, such as updates.example.com."
else
    echo "Quillmark runs with Apple simulated; uploads and live checks go to the hosts you name in App Settings."
fi
echo "Its data, settings and sample projects are in $run (delete it to start afresh)."
echo "Quit Quillmark (Ctrl+Q) ends it; closing its window only hides it, and ./run.sh shows it again."
exec "$program" "${documents[@]}"
