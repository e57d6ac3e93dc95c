#!/usr/bin/env bash
# Builds the concurrency and observation layers, the tool runner, the release engine and the store with
# ThreadSanitizer in a build folder of their own and runs their tests, the engine stress test included. Any data race
# fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${TSAN_BUILD_DIR:-build-tsan}
JOBS=$(nproc)
# Test programs in batches of eight, as when this pass's time was measured (the main build compiles each as one unit).
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE= -DQM_WERROR=ON -DQM_TSAN=ON -DQM_BUILD_UI=OFF \
    -DQM_UNITY_TESTS=ON -DQM_UNITY_TESTS_BATCH_SIZE=8 -DQM_UNITY_LIBS=ON
cmake --build "$BUILD_DIR" -j "$JOBS" --target qm_concurrency_tests qm_observation_tests qm_tool_runner_tests qm_release_engine_tests qm_persistence_tests

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
"$BUILD_DIR/tests/Platform/Concurrency/qm_concurrency_tests"
"$BUILD_DIR/tests/Platform/Observation/qm_observation_tests"
# The tool runner's poll loop, its time-out and grace threads and the cancellation, against real children.
"$BUILD_DIR/tests/ReleaseCore/Tools/qm_tool_runner_tests"
# The engine's own suites: the rest of the release core has no threads of its own.
"$BUILD_DIR/tests/ReleaseCore/Engine/qm_release_engine_tests"
# The store reads every app's history side by side at start-up.
"$BUILD_DIR/tests/Persistence/qm_persistence_tests" --gtest_filter='*SideBySide*'
