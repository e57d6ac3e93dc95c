#!/usr/bin/env bash
# Builds the libFuzzer programs (clang, AddressSanitizer and UndefinedBehaviorSanitizer) in build-fuzz/ and runs
# one of them or all of them for the given number of seconds each (default 600).
#   scripts/fuzz.sh [target|all] [seconds]
# New inputs collect in build-fuzz/corpus/<target>; an input that crashes, hangs or leaks is kept in
# fuzz/crashes/<target>-…, and the run fails. FUZZ_JOBS sets how many targets run at once (default: cores).
# FUZZ_OPTIMIZE sets the optimisation (default -O1, for long runs; ./test.sh's short pass builds at -O0, which
# compiles in about 40% less time).
set -euo pipefail
cd "$(dirname "$0")/.."

TARGET=${1:-all}
SECONDS_EACH=${2:-600}
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${FUZZ_JOBS:-$(nproc)}
OPTIMIZE=${FUZZ_OPTIMIZE:--O1}

mkdir -p "$BUILD_DIR"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE= -DQM_FUZZ=ON \
    -DQM_BUILD_TESTS=OFF -DQM_BUILD_UI=OFF -DQM_UNITY_LIBS=ON -DQM_FUZZ_OPTIMIZE="$OPTIMIZE" \
    > "$BUILD_DIR/configure.log" 2>&1 ||
    { cat "$BUILD_DIR/configure.log"; exit 1; }
cmake --build "$BUILD_DIR" -j "$(nproc)" --target qm_fuzz_programs

if [[ $TARGET == all ]]; then
    targets=()
    for source in fuzz/targets/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
else
    targets=("$TARGET")
fi

# Seeds beyond fuzz/corpus/<target>: the test data that already holds real and hostile inputs.
extra_seeds() {
    case $1 in
    feed_reader | feed_readback | feed_references) echo tests/Appcast/golden tests/Appcast/feeds tests/Appcast/hostile ;;
    property_list) echo tests/Platform/Plist ;;
    old_style_plist) find tests/data/projects -name project.pbxproj -printf '%h\n' 2>/dev/null | sort -u ;;
    project_text_editors) echo tests/ProjectIntegration/fixtures ;;
    cloudflare_answers) echo tests/Cloudflare/fixtures ;;
    esac
}
dictionary() {
    case $1 in
    feed_reader | feed_readback | feed_references | property_list | r2_answer) echo fuzz/dict/xml.dict ;;
    stored_records | notary_output | build_results | backup_manifest | cloudflare_answers) echo fuzz/dict/json.dict ;;
    old_style_plist) echo fuzz/dict/pbxproj.dict ;;
    xcodebuild_json | project_folder) echo fuzz/dict/json.dict ;;
    pbxproj_queries | build_settings) echo fuzz/dict/project.dict ;;
    xcode_container) echo fuzz/dict/xml.dict ;;
    paste_target) echo fuzz/dict/swift.dict ;;
    notary_key) echo fuzz/dict/pem.dict ;;
    zip_directory_end | history_zip) echo fuzz/dict/zip.dict ;;
    esac
}

mkdir -p fuzz/crashes "$BUILD_DIR/logs"
# Leaks that belong to the libraries we call, not to our code (see the file).
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp ${LSAN_OPTIONS:-}"
run_one() {
    local name=$1 corpus="$BUILD_DIR/corpus/$1" seeds=() options=()
    mkdir -p "$corpus"
    [[ -d fuzz/corpus/$name ]] && seeds+=("fuzz/corpus/$name")
    for dir in $(extra_seeds "$name"); do [[ -d $dir ]] && seeds+=("$dir"); done
    local dict
    dict=$(dictionary "$name")
    [[ -n $dict ]] && options+=("-dict=$dict")
    "$BUILD_DIR/fuzz/fuzz_$name" "$corpus" "${seeds[@]}" "${options[@]}" -max_total_time="$SECONDS_EACH" \
        -timeout=10 -rss_limit_mb=2048 -max_len=65536 -close_fd_mask=1 -print_final_stats=1 \
        -artifact_prefix="fuzz/crashes/$name-" > "$BUILD_DIR/logs/$name.log" 2>&1
}

failed=()
pids=()
names=()
wait_for_one() {
    local pid=${pids[0]} name=${names[0]}
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
    if wait "$pid"; then
        echo "fuzz $name: $(grep -h -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$BUILD_DIR/logs/$name.log" |
            grep -o '[0-9]*$') runs, no crash"
    else
        echo "fuzz $name: FAILED, input kept in fuzz/crashes/ (log $BUILD_DIR/logs/$name.log)"
        tail -40 "$BUILD_DIR/logs/$name.log"
        failed+=("$name")
    fi
}
for name in "${targets[@]}"; do
    [[ -x $BUILD_DIR/fuzz/fuzz_$name ]] || { echo "no fuzz target named $name"; exit 2; }
    while ((${#pids[@]} >= JOBS)); do wait_for_one; done
    run_one "$name" &
    pids+=($!)
    names+=("$name")
done
while ((${#pids[@]})); do wait_for_one; done

if ((${#failed[@]})); then
    echo "fuzz: ${#failed[@]} target(s) failed: ${failed[*]}"
    exit 1
fi
