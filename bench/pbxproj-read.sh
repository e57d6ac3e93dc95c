#!/usr/bin/env bash
# Reading a large project.pbxproj: our old-style reader against Debian's python3-openstep-plist (a compiled
# reader), each as a whole process on the same generated file. Run by hand after building with
# -DQM_BUILD_BENCH=ON:
#   bench/pbxproj-read.sh [build folder] [lines] [runs]
set -euo pipefail
build=${1:-build}
lines=${2:-200000}
runs=${3:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/project.pbxproj"
"$build/bench/qm_bench_pbxproj_generate" "$lines" > "$file"
echo "file: $(wc -l < "$file") lines, $(du -h "$file" | cut -f1)"

# The best of several runs, in milliseconds.
best() {
    local best_ns=0
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s%N)
        "$@" > /dev/null
        end=$(date +%s%N)
        local ns=$((end - start))
        if ((best_ns == 0 || ns < best_ns)); then best_ns=$ns; fi
    done
    echo $((best_ns / 1000000))
}

ours=$(best "$build/bench/qm_bench_pbxproj_read" "$file")
peer=$(best /usr/bin/python3 -c 'import sys, openstep_plist; openstep_plist.load(open(sys.argv[1], encoding="utf-8"))' "$file")
echo "ours (qm_bench_pbxproj_read):     ${ours} ms"
echo "peer (python3-openstep-plist):    ${peer} ms"
awk -v a="$ours" -v b="$peer" 'BEGIN { if (a > 0) printf "ratio peer/ours:                  %.1fx\n", b / a }'
