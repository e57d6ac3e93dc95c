#!/usr/bin/env bash
# Starts Quillmark with every outside service simulated (Apple, Cloudflare, R2, FTP, the web) and the stand-in
# tools, on a data, settings and cache folder of its own in .run/, so a try never touches your own. The first start
# copies a sample Xcode project that still needs setting up into .run/projects (once: one you move or delete stays
# so), and each start opens it on its connect sheet until it is connected.
#   ./run.sh               everything simulated; secrets kept in a keyring of its own in .run/keyring
#   ./run.sh --real-hosts  Apple simulated, uploads and live checks on the hosts App Settings names; their
#                          R2 secret and FTP password go to your own keyring, as an installed Quillmark's do
#   ./run.sh --apple=<answer>  how the simulated Apple answers the notarizations of this run:
#                          accept       Apple accepts the app (the default)
#                          reject       Apple rejects an unsigned file
#                          unavailable  Apple is briefly unavailable, then accepts
# RUN_PROGRAM=<path> starts that Quillmark, already built, instead of installing and building.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
run=$root/.run

simulate=1
scenario=
for argument in "$@"; do
    case $argument in
    --real-hosts) simulate=apple ;;
    --apple=accept) scenario=accept ;;
    --apple=reject) scenario=rejectUnsignedFile ;;
    --apple=unavailable) scenario=unavailableThenAccept ;;
    --apple=*)
        echo "run.sh: --apple takes accept, reject or unavailable, not \"${argument#--apple=}\" (try --help)" >&2
        exit 2
        ;;
    -h | --help)
        # The comment at the top, up to the first line of code.
        sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"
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

# The Quillmark this checkout's .run/ started, still running and holding its data folder: a later start only hands
# over to it (the program says so in one line), without the lines of a first start or a build. One that hasn't
# taken the data folder's lock yet doesn't count: a program started now could take the folder before it, and run
# without the run's keyring while the one the pid file names handed over and ended.
already_running() {
    local pid status
    pid=$(cat "$run/quillmark.pid" 2>/dev/null) || return 1
    [[ $pid =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null || return 1
    [[ $(cat "/proc/$pid/comm" 2>/dev/null) == "$(basename "${RUN_PROGRAM:-Quillmark}" | cut -c1-15)" ]] || return 1
    # Held (75) or not: the lock is only tried, and a program meeting it retries until it is free again.
    [[ -e $run/data/Quillmark/Quillmark.lock ]] || return 1
    status=0
    flock -n -E 75 "$run/data/Quillmark/Quillmark.lock" true 2>/dev/null || status=$?
    ((status == 75))
}

# Builds the Quillmark target into $1, saying how far it has come in one line (updated in place on a terminal, a
# line per tenth elsewhere); the build's own output goes to $2 and is shown when the build fails. Silent when there
# is nothing to build.
build_with_progress() {
    local dir=$1 log=$2 started=$SECONDS status
    local tty=0
    [[ -t 1 ]] && tty=1
    set +e
    NINJA_STATUS='[%f/%t] ' cmake --build "$dir" --target Quillmark -j "${RUN_JOBS:-$(nproc)}" 2>&1 | tee "$log" | {
        shown=-1
        while IFS= read -r line; do
            [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]] || continue
            percent=$((BASH_REMATCH[1] * 100 / BASH_REMATCH[2]))
            if ((tty)); then
                ((percent != shown)) && printf '\r  Building Quillmark: %3d%% (step %d of %d)' \
                    "$percent" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
            elif ((percent / 10 != shown / 10)); then
                printf '  Building Quillmark: %d%%\n' "$percent"
            fi
            shown=$percent
        done
        ((tty && shown >= 0)) && echo
        ((shown >= 0)) && echo "  Built in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s."
        true
    }
    status=${PIPESTATUS[0]}
    set -e
    if ((status != 0)); then
        # From the first failed step on: the compiler's own words.
        echo "run.sh: building Quillmark failed:" >&2
        sed -n '/^FAILED:/,$p' "$log" | head -n 80 >&2
        echo "run.sh: the whole build log is $log" >&2
        exit "$status"
    fi
}

# The Debian packages the app needs (those of the tests are ./test.sh's), then an optimised build of its own beside
# the tests' build/, at the tests' -O1: -O3 takes far longer to build for a window that doesn't feel the difference,
# and makes GCC warn falsely about string copies. The libraries compile in batches, as the tests' build does: each
# file parsed Qt's and the standard library's headers again, and batches take half the CPU time. Precompiled Qt
# headers stay off: a batch parses them once already, and the times in the README were measured without them.
install_and_build() {
    BUILD_DIR=${RUN_BUILD_DIR:-build-run}
    program=$BUILD_DIR/bin/Quillmark
    if [[ ! -x $program ]]; then
        echo "First start: Quillmark installs the Debian packages it needs, then builds itself into $BUILD_DIR/."
        echo "Only the first start builds everything (about 25 minutes of CPU time on a busy machine, shared by its"
        echo "cores); later starts rebuild only what changed."
    fi
    bash scripts/install-deps.sh --app

    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    mkdir -p "$run"
    # One build at a time in the folder: a second ./run.sh started meanwhile waits for the first one's.
    exec 9>"$run/build.lock"
    if ! flock -n 9; then
        echo "Another ./run.sh is building Quillmark; this one waits for it."
        flock 9
    fi
    if ! cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
        -DQM_BUILD_TESTS=OFF -DQM_UNITY_LIBS=ON -DQM_UI_PCH=OFF "${launcher[@]}" >"$run/configure.log" 2>&1; then
        cat "$run/configure.log" >&2
        echo "run.sh: configuring the build failed (above)" >&2
        exit 1
    fi
    build_with_progress "$BUILD_DIR" "$run/build.log"
    exec 9>&- # the app mustn't hold the lock while it runs
}

# Qt wants a runtime folder of the user's own (0700) and the single instance puts its socket there: without one
# from the session, a private one in .run/, the same on every start so a later start finds the running one. A
# socket path is at most 107 bytes: a deep checkout gets its private folder in the temporary folder instead.
ensure_runtime_folder() {
    [[ -n ${XDG_RUNTIME_DIR:-} ]] && return
    local folder=$run/runtime
    if ((${#folder} > 60)); then
        folder=${TMPDIR:-/tmp}/quillmark-run-$(id -u)-$(printf '%s' "$root" | sha256sum | cut -c1-12)
    fi
    mkdir -p -m 700 "$folder"
    if [[ -L $folder || ! -O $folder ]]; then
        echo "run.sh: $folder isn't a folder of your own; set XDG_RUNTIME_DIR to one" >&2
        exit 1
    fi
    chmod 700 "$folder"
    export XDG_RUNTIME_DIR=$folder
}

# The sample project, a git repository of its own that still needs setting up, is copied by the first start only,
# so one the user moved or deleted isn't copied back behind their back (a .run/ from before the record of the copy
# counts as copied once its data folder exists). Until it is connected, each start opens it as a document, on its
# connect sheet. The welcome tour counts as seen from the first start on, so the sheet isn't under a tour page;
# Help > Welcome to Quillmark shows the tour.
prepare_sample() {
    local sample=$run/projects/Tally copied=$run/sample-copied settings=$XDG_CONFIG_HOME/Quillmark/defaults.json
    if [[ ! -e $copied ]]; then
        if [[ ! -e $sample && ! -e $run/data/Quillmark ]]; then
            rm -rf "$sample.partial"
            cp -R tests/data/projects/Tally "$sample.partial"
            git -C "$sample.partial" init -q -b main
            git -C "$sample.partial" add -A
            git -C "$sample.partial" -c user.name=Quillmark -c user.email=run@quillmark.invalid \
                commit -q -m "The sample project"
            mv "$sample.partial" "$sample"
        fi
        if [[ ! -e $settings ]]; then
            mkdir -p "$(dirname "$settings")"
            echo '{"QMWelcomeTourSeen":true}' >"$settings"
        fi
        echo "$sample" >"$copied"
    fi
    [[ -d $sample/Tally.xcodeproj ]] || return 0
    # Connected: a project of the app's data names it.
    grep -rqsF --include=project.json "\"$sample/Tally.xcodeproj\"" "$run/data/Quillmark/projects" && return 0
    documents+=("$sample/Tally.xcodeproj")
}

# The simulated Cloudflare account holds one active domain, example.com, so the hosting guide can set up
# hosting at an address under it (updates.example.com) without editing the account's state by hand.
prepare_simulated_cloudflare() {
    local cloudflare=$XDG_DATA_HOME/Quillmark/Simulation/Cloudflare
    if [[ $simulate == 1 && ! -e $cloudflare/cloudflare.json ]]; then
        mkdir -p "$cloudflare"
        cp tests/data/simulation/cloudflare.json "$cloudflare/cloudflare.json"
    fi
}

say_what_runs() {
    if [[ $simulate == 1 ]]; then
        echo "Quillmark runs with Apple, Cloudflare, R2, FTP and the web simulated; the hosting guide can set up an"
        echo "address under the simulated domain example.com, such as updates.example.com."
    else
        echo "Quillmark runs with Apple simulated; uploads and live checks go to the hosts you name in App Settings."
        echo "The R2 secret and FTP password you enter there are kept in your own keyring."
    fi
    [[ -n $scenario ]] && echo "The simulated Apple's answer this time: $scenario_title."
    echo "Its data, settings and sample projects are in $run (delete it to start afresh)."
    echo "Quit Quillmark (Ctrl+Q) ends it; closing its window only hides it, and ./run.sh shows it again."
}

running=0
already_running && running=1
if [[ -n ${RUN_PROGRAM:-} ]]; then
    program=$RUN_PROGRAM
elif ((running)); then
    program=${RUN_BUILD_DIR:-build-run}/bin/Quillmark
else
    install_and_build
fi

# Private folders: the run's own home (Xcode archives go under it), data, settings, caches and logs.
mkdir -p "$run/home" "$run/data" "$run/config" "$run/cache" "$run/state" "$run/projects"
if [[ -z ${XAUTHORITY:-} && -f ${HOME:-}/.Xauthority ]]; then
    export XAUTHORITY=$HOME/.Xauthority # the display's key stays where it is
fi
export HOME=$run/home XDG_DATA_HOME=$run/data XDG_CONFIG_HOME=$run/config XDG_CACHE_HOME=$run/cache \
    XDG_STATE_HOME=$run/state QM_SIMULATE=$simulate
ensure_runtime_folder
case $scenario in
accept) scenario_title="Apple accepts the app" ;;
rejectUnsignedFile) scenario_title="Apple rejects an unsigned file" ;;
unavailableThenAccept) scenario_title="Apple is briefly unavailable, then accepts" ;;
esac
[[ -n $scenario ]] && export QM_SIMULATION_SCENARIO=$scenario

# One start owns the run: under the run's lock, held until its Quillmark has ended and its keyring has stopped, it
# sets the run up, starts the keyring and the app and writes the app's id. A start meanwhile hands over to that
# Quillmark (the program says so in one line), touching neither; while the owner is still starting it, it waits.
exec 8>"$run/run.lock"
owner=0
waits=0
while ! already_running; do
    if flock -n 8; then
        # A Quillmark whose start was killed may still run: it is handed over to as well.
        already_running || owner=1
        break
    fi
    ((waits++)) || echo "Another ./run.sh is starting Quillmark; this one waits for it."
    sleep 0.1
done
if ((!owner)); then
    exec 8>&-
    [[ -n $scenario ]] &&
        echo "The running Quillmark keeps the answer from Apple it started with; quit it (Ctrl+Q) to choose another."
    exec "$program"
fi

documents=()
prepare_sample
prepare_simulated_cloudflare
say_what_runs
keyring=$run/keyring
if [[ $simulate != 1 ]]; then
    # Real hosts: the R2 secret and FTP password typed here are real ones, kept in your own keyring as an installed
    # Quillmark keeps them, never in a keyring whose password lies beside it.
    unset QM_DESKTOP_BUS
    keyring=-
fi
# The simulation's own Secret Service, under .run/keyring: the secrets saved here outlive a restart, as on a
# desktop. The keyring's script runs the app as its child, writes the app's id and keeps the run's lock.
QM_PID_FILE=$run/quillmark.pid QM_RUN_LOCK_FD=8 exec scripts/with-run-keyring.sh "$keyring" "$program" "${documents[@]}"
