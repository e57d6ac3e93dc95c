#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh

# The concurrency layer and the release engine under ThreadSanitizer, in a build folder of their own.
bash scripts/tsan.sh

BUILD_DIR=${BUILD_DIR:-build}
JOBS=$(nproc)
# Optimised (-O1) without debug information, each test program compiled as one unit: on a 2-core machine -O2, -g
# and compiling every test file on its own each cost minutes and buy a test run nothing. Each program is also parsed
# in reverse order (QM_CHECK_TEST_SOURCES), and check-includes.py looks for what both orders can hide, so a test file
# that compiles only beside the others fails here and not in the default build, which compiles every file alone.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" -DQM_WERROR=ON \
    -DQM_UNITY_TESTS=ON -DQM_UNITY_LIBS=ON -DQM_CHECK_TEST_SOURCES=ON
cmake --build "$BUILD_DIR" -j "$JOBS"
python3 scripts/check-includes.py "$BUILD_DIR" tests

# Every test. The keychain tests talk to a real Secret Service: a private D-Bus session and keyring, started here.
scripts/with-secret-service.sh ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"

# The concurrency layer, the release engine and the app model under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build folder of their own that links the other libraries from the main build.
ASAN_REUSE="$BUILD_DIR" bash scripts/asan.sh

# Every fuzz target for a short while (clang, AddressSanitizer and UndefinedBehaviorSanitizer): a crash fails the run.
# Built at -O0: a 15-second run gains less from faster code than the build loses compiling it.
FUZZ_OPTIMIZE=${FUZZ_OPTIMIZE:--O0} bash scripts/fuzz.sh all "${FUZZ_SECONDS:-15}"
