# Shared by the benchmark scripts: where qm-bench is, a temporary folder removed on exit, and the harness.
set -euo pipefail
BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BUILD_DIR=${BUILD_DIR:-$BENCH_DIR/../build}
QM_BENCH=$BUILD_DIR/bench/qm-bench
QM_FEED_BENCH=$BUILD_DIR/bench/qm-feed-bench
RUNS=${RUNS:-5}
if [[ ! -x $QM_BENCH || ! -x $QM_FEED_BENCH ]]; then
    echo "Build the benchmarks first: cmake -S . -B $BUILD_DIR -DQM_BUILD_BENCH=ON && cmake --build $BUILD_DIR --target qm_bench qm_feed_bench" >&2
    exit 1
fi
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quillmark-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
measure() { /usr/bin/python3 "$BENCH_DIR/measure.py" "$@"; }
