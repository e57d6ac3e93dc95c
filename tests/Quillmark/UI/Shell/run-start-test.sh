#!/usr/bin/env bash
# ./run.sh's start as a newcomer meets it, on the program already built and on a display of its own: what it says
# while it builds (through a stand-in cmake that builds in a flash), where its folders go (inside the checkout,
# nothing in the home, its runtime folder private), that a second start hands over to the first in one line, that a
# later start with nothing to build says nothing of building and opens the sample again while it isn't connected,
# and that a sample the user moved stays where they put it.
set -uo pipefail
root=${1:?the checkout}
program=${2:?the Quillmark program}
source "$(dirname "$0")/run-checkout.sh"

work=$(mktemp -d)
first=
finish() {
    if [[ -n $first ]]; then
        kill "$first" 2>/dev/null
        wait "$first" 2>/dev/null
    fi
    rm -rf "$work"
}
trap finish EXIT

# A checkout holding what run.sh reads and a home of its own; no runtime folder from a session.
make_run_checkout "$work" "$root"
checkout=$work/checkout
export RUN_BUILD_DIR=$work/build-run

# cmake as run.sh meets it: configuring makes the folder; the first build goes through forty steps the way ninja
# reports them (a structure check among them) and leaves the program; later builds have nothing to do.
mkdir -p "$work/bin"
cat >"$work/bin/cmake" <<FAKE
#!/usr/bin/env bash
if [[ \$1 == --build ]]; then
    if [[ -x \$2/bin/Quillmark ]]; then echo "ninja: no work to do."; exit 0; fi
    for step in \$(seq 40); do
        if ((step == 3)); then echo "[3/40] Checking that qm_text includes nothing above it"
        else echo "[\$step/40] Building CXX object src/Unit\$step.cpp.o"; fi
    done
    mkdir -p "\$2/bin" && ln -s "$program" "\$2/bin/Quillmark"
    exit 0
fi
while ((\$#)); do [[ \$1 == -B ]] && mkdir -p "\$2"; shift; done
FAKE
chmod +x "$work/bin/cmake"
export PATH=$work/bin:$PATH

# Another ./run.sh building in the same checkout: this one waits for it, saying so, instead of building beside it.
# The other one holds the lock until this one says it waits (10 s at most).
mkdir -p "$checkout/.run"
(
    flock 9
    touch "$work/held"
    for _ in $(seq 100); do
        grep -q "waits for it" "$work/first.out" 2>/dev/null && break
        sleep 0.1
    done
) 9>"$checkout/.run/build.lock" &
for _ in $(seq 100); do
    [[ -e $work/held ]] && break
    sleep 0.1
done
"$checkout/run.sh" >"$work/first.out" 2>"$work/first.err" &
first=$!
listening() { compgen -G "$checkout/.run/runtime/Quillmark-*.socket" >/dev/null; }
# A start in the background, what it says going to $work/<$1>.out, waited for until its app listens (20 s at most).
start() {
    "$checkout/run.sh" "${@:2}" >"$work/$1.out" 2>&1 &
    first=$!
    for _ in $(seq 200); do
        listening && break
        sleep 0.1
    done
}
for _ in $(seq 200); do
    listening && break
    kill -0 "$first" 2>/dev/null || break
    sleep 0.1
done
if ! listening; then
    fail "the first start never listened for a second one; it said: $(cat "$work/first.out" "$work/first.err")"
    exit 1
fi

# The sample opens on its own: the connect sheet reads it (its log names the project it lists).
log=$checkout/.run/state/Quillmark/Logs/quillmark.jsonl
read="xcodebuild -list -json -project $checkout/.run/projects/Tally/Tally.xcodeproj"
for _ in $(seq 150); do
    grep -qF "$read" "$log" 2>/dev/null && break
    sleep 0.1
done
grep -qF "$read" "$log" 2>/dev/null || fail "the first start opens the sample project: $(tail -5 "$log" 2>&1)"

# First what is about to happen, then the build's progress in a few lines, then what runs and where.
said=$(cat "$work/first.out")
[[ $said == "First start: "* ]] || fail "run.sh first says what a first start does: $said"
for part in "builds itself" "Only the first start builds everything" "Building Quillmark: 100%" "Built in" \
    "Another ./run.sh is building Quillmark; this one waits for it." \
    "Apple, Cloudflare, R2, FTP and the web simulated" "example.com" "$checkout/.run " \
    "delete it to start afresh" "Quit Quillmark (Ctrl+Q)" "./run.sh shows it again"; do
    [[ $said == *"$part"* ]] || fail "run.sh's lines say \"$part\": $said"
done
for part in "Checking that" "[3/40]" "Building CXX" "added" "packages in"; do
    [[ $said != *"$part"* ]] || fail "run.sh's lines don't show \"$part\": $said"
done
progress=$(grep -c "Building Quillmark:" <<<"$said")
((progress >= 2 && progress <= 11)) || fail "the build's progress takes a line per tenth at most: $said"
intro=$(sed -n '/Built in/,$p' <<<"$said" | tail -n +2)
[[ $(wc -l <<<"$intro") -le 5 ]] || fail "run.sh says a few lines once built, not: $intro"
[[ ! -e $checkout/tools ]] || fail "running the app installs none of the tests' npm packages"
# Its own private runtime folder: Qt doesn't warn, and the instance's socket is there.
[[ $(stat -c %a "$checkout/.run/runtime") == 700 ]] || fail "the runtime folder is private: $(ls -ld "$checkout/.run/runtime")"
! grep -q "XDG_RUNTIME_DIR" "$work/first.err" || fail "Qt finds a runtime folder: $(cat "$work/first.err")"

# Everything in .run/ inside the checkout: the sample as a repository of its own, the tour seen, the app's folders.
run=$checkout/.run
[[ -d $run/projects/Tally/.git ]] || fail "the sample project is a git repository in $run/projects"
grep -q '"QMWelcomeTourSeen": *true' "$run/config/Quillmark/defaults.json" 2>/dev/null ||
    fail "the demo's first start counts the tour as seen: $(cat "$run/config/Quillmark/defaults.json" 2>&1)"
[[ -d $run/data/Quillmark ]] || fail "the data folder is in $run/data"
[[ -f $run/data/Quillmark/Simulation/Cloudflare/cloudflare.json ]] || fail "the simulated Cloudflare account is in $run"
leftovers=$(find "$work/home" -mindepth 1)
[[ -z $leftovers ]] || fail "nothing goes into the home: $leftovers"

# A second start shows the first one's window and ends at once, saying so.
started=$SECONDS
second=$(timeout 20 "$checkout/run.sh" 2>&1)
status=$?
[[ $status == 0 ]] || fail "a second start ends with 0, not $status: $second"
[[ $second == "Quillmark is already running: its window comes to the front." ]] ||
    fail "a second start says in one line that it handed over, and nothing more: $second"
((SECONDS - started <= 10)) || fail "a second start ends promptly, not after $((SECONDS - started)) s"
kill -0 "$first" 2>/dev/null || fail "the first start still runs after the second"
[[ $(find "$run/projects" -mindepth 1 -maxdepth 1 | wc -l) == 1 ]] || fail "the sample is copied once"

# Its own Secret Service, its files in .run/keyring; ended with the start that began it.
[[ -s $run/keyring/bus-address ]] || fail "run.sh starts a Secret Service of its own: $(ls -A "$run/keyring" 2>&1)"
[[ -d $run/keyring/keyrings ]] || fail "the keyring's files are in $run/keyring: $(ls -A "$run/keyring" 2>&1)"
# Once quit, a start with nothing to build says nothing of building, only what runs.
kill "$first" 2>/dev/null
wait "$first" 2>/dev/null
first=
[[ ! -e $run/keyring/bus-address ]] || fail "the Secret Service ends with the start that began it"
start third
said=$(cat "$work/third.out")
[[ $said == "Quillmark runs with"* ]] || fail "a start with nothing to build begins with what runs: $said"
[[ $said != *"Build"* && $said != *"ninja"* && $said != *"First start"* ]] ||
    fail "a start with nothing to build says nothing of building: $said"

# The sample was left unconnected (the first start quit on its connect sheet): this start opens it there again.
reads() { grep -cF "$read" "$log" 2>/dev/null; }
for _ in $(seq 150); do
    (($(reads) >= 2)) && break
    sleep 0.1
done
[[ $(reads) == 2 ]] || fail "a start opens the sample again while it isn't connected: $(reads) reads"

# Moved away by the user, the sample is neither copied back nor opened.
kill "$first" 2>/dev/null
wait "$first" 2>/dev/null
mv "$run/projects/Tally" "$work/Tally-moved"
start moved
listening || fail "a start after the sample moved runs: $(cat "$work/moved.out")"
[[ ! -e $run/projects/Tally ]] || fail "a sample the user moved isn't copied back"

# With real hosts the secrets typed are real ones: they go to the desktop's own keyring on the session bus the start
# was given, never to a keyring of .run's whose password lies beside it.
kill "$first" 2>/dev/null
wait "$first" 2>/dev/null
desktop=unix:path=$work/desktop-bus
DBUS_SESSION_BUS_ADDRESS=$desktop QM_DESKTOP_BUS=unix:path=$work/stale-bus start real --real-hosts
said=$(cat "$work/real.out")
[[ $said == *"kept in your own keyring"* ]] || fail "a start on real hosts says where their secrets go: $said"
app=$(cat "$run/quillmark.pid" 2>/dev/null)
given=$(tr '\0' '\n' <"/proc/$app/environ" 2>/dev/null | grep -E '^(DBUS_SESSION_BUS_ADDRESS|QM_DESKTOP_BUS)=')
[[ $given == "DBUS_SESSION_BUS_ADDRESS=$desktop" ]] ||
    fail "a start on real hosts keeps the desktop's session bus for the app's keychain: $given"
[[ ! -e $run/keyring/bus-address ]] || fail "a start on real hosts starts no keyring of its own"

exit $((failures > 0))
