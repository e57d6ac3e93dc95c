#!/usr/bin/env bash
# ./run.sh's start as a newcomer meets it, on the program already built (RUN_PROGRAM) and on a display of its own:
# what it says, where its folders go (inside the checkout, nothing in the home), and that a second start hands over
# to the first and ends at once.
set -uo pipefail
root=${1:?the checkout}
program=${2:?the Quillmark program}
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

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

# A checkout holding what run.sh reads, a home of its own and a private runtime folder for the instance's socket.
checkout=$work/checkout
mkdir -p "$checkout/tests/data/projects" "$checkout/tests/data/simulation" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
cp "$root/run.sh" "$checkout/"
cp -R "$root/tests/data/projects/Tally" "$checkout/tests/data/projects/"
cp "$root/tests/data/simulation/cloudflare.json" "$checkout/tests/data/simulation/"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_STATE_HOME QM_SIMULATE QT_QPA_PLATFORM
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime RUN_PROGRAM=$program

"$checkout/run.sh" >"$work/first.out" 2>"$work/first.err" &
first=$!
listening() { compgen -G "$work/runtime/Quillmark-*.socket" >/dev/null; }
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

said=$(cat "$work/first.out")
for part in "Apple, Cloudflare, R2, FTP and the web simulated" "example.com" "$checkout/.run " \
    "delete it to start afresh" "Quit Quillmark (Ctrl+Q)" "./run.sh shows it again"; do
    [[ $said == *"$part"* ]] || fail "run.sh's lines say \"$part\": $said"
done
[[ $(wc -l <<<"$said") -le 5 ]] || fail "run.sh says a few lines, not: $said"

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
[[ $second == *"Quillmark is already running: its window comes to the front."* ]] ||
    fail "a second start says it handed over: $second"
((SECONDS - started <= 10)) || fail "a second start ends promptly, not after $((SECONDS - started)) s"
kill -0 "$first" 2>/dev/null || fail "the first start still runs after the second"
[[ $(find "$run/projects" -mindepth 1 -maxdepth 1 | wc -l) == 1 ]] || fail "the sample is copied once"

exit $((failures > 0))
