#!/usr/bin/env bash
# Builds the concurrency layer, the release engine and the app model with AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of their own and runs their tests. A memory error (a worker writing
# into a freed task frame, a service used after the model went) or undefined behaviour fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${ASAN_BUILD_DIR:-build-asan}
JOBS=${ASAN_JOBS:-$(nproc)}
# ASAN_REUSE: a finished build of these very sources (./test.sh passes its main build). Only the concurrency
# layer, the engine, the model and their tests are compiled here, instrumented; the libraries below them are linked
# from there. Without it every library is built again here, plainly.
REUSE=${ASAN_REUSE:-}
if [[ -n $REUSE ]]; then
    REUSE=$(cd "$REUSE" && pwd)
fi
# Test programs in batches of eight, as when this pass's time was measured (the main build compiles each as one
# unit). Warnings are the main build's business (-Werror there): the sanitizers' instrumentation leads g++'s range
# analysis to overflows that can't happen (-Wformat-truncation on a counter that stops at 99).
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE= -DQM_WERROR=OFF -DQM_ASAN=ON -DQM_BUILD_UI=OFF \
    -DQM_UNITY_TESTS=ON -DQM_UNITY_TESTS_BATCH_SIZE=8 -DQM_UNITY_LIBS=ON "-DQM_ASAN_REUSE=$REUSE"
cmake --build "$BUILD_DIR" -j "$JOBS" --target qm_concurrency_tests qm_release_engine_tests qm_app_model_tests

export ASAN_OPTIONS="halt_on_error=1 detect_stack_use_after_return=1 ${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/scripts/asan-leaks.supp print_suppressions=0 ${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}"
"$BUILD_DIR/tests/Platform/Concurrency/qm_concurrency_tests"
"$BUILD_DIR/tests/ReleaseCore/Engine/qm_release_engine_tests"
# The model's tests talk to the stand-in tools and to real peers on loopback (the keychain ones to the private
# Secret Service), so they mostly wait: two shards side by side, each one process, as the app is.
scripts/with-secret-service.sh bash -c '
    program=$1 logs=$(mktemp -d) failed=0
    for shard in 0 1; do
        GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=$shard "$program" >"$logs/$shard.log" 2>&1 &
    done
    for shard in 0 1; do
        wait -n || failed=1
    done
    for shard in 0 1; do
        if [[ $failed -ne 0 ]]; then cat "$logs/$shard.log"; else tail -n 1 "$logs/$shard.log"; fi
    done
    rm -rf "$logs"
    exit $failed' shards "$BUILD_DIR/tests/Quillmark/Model/qm_app_model_tests"
