#!/usr/bin/env bash
# Uploading a large file to s3rver on loopback: LiveR2Client (multipart, signed, streamed from disk) against
# `curl -T` (one unsigned PUT) to the same server, side by side. Prints both throughputs, the ratio and our
# peak RSS. Run by hand: bench/r2-upload.sh [size in MiB, default 2048]
set -euo pipefail
cd "$(dirname "$0")/.."
size_mib=${1:-2048}

export CCACHE_BASEDIR=/work CCACHE_NOHASHDIR=1
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF -DQM_BUILD_UI=OFF \
    -DQM_BUILD_BENCH=ON > /dev/null
cmake --build build-bench -j3 --target qm_r2_upload_bench > /dev/null

work=$(mktemp -d)
s3pid=""
cleanup() { [[ -n $s3pid ]] && kill "$s3pid" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/data"
node --openssl-legacy-provider tools/node/node_modules/s3rver/bin/s3rver.js -d "$work/data" -a 127.0.0.1 -p 0 \
    --configure-bucket bench-bucket > "$work/s3rver.log" 2>&1 &
s3pid=$!
for _ in $(seq 100); do grep -q "listening on" "$work/s3rver.log" && break; sleep 0.1; done
port=$(grep -o 'listening on [0-9.]*:[0-9]*' "$work/s3rver.log" | sed 's/.*://')
endpoint="http://127.0.0.1:$port"

echo "Writing a ${size_mib} MiB file of random bytes..."
head -c $((size_mib * 1048576)) /dev/urandom > "$work/payload.bin"
digest=$(sha256sum "$work/payload.bin" | cut -d' ' -f1)
bytes=$((size_mib * 1048576))

# As the app sends it: above 100 MiB in 16 MiB parts, each signed over its own hash.
multi=$(/usr/bin/time -v -o "$work/time-multi.txt" build-bench/bench/qm_r2_upload_bench "$endpoint" bench-bucket \
    "$work/payload.bin" "$digest" 2> "$work/multi-breakdown.txt")
multi_rss=$(grep "Maximum resident set size" "$work/time-multi.txt" | awk '{print $NF}')
# The transport alone: one streamed PUT, as curl sends it.
single=$(/usr/bin/time -v -o "$work/time-single.txt" build-bench/bench/qm_r2_upload_bench "$endpoint" bench-bucket \
    "$work/payload.bin" "$digest" single 2> /dev/null)
single_rss=$(grep "Maximum resident set size" "$work/time-single.txt" | awk '{print $NF}')
theirs=$(curl -sS -o /dev/null -w '%{time_total}' -T "$work/payload.bin" "$endpoint/bench-bucket/bench/curl.bin")

awk -v b="$bytes" -v m="$multi" -v s="$single" -v t="$theirs" -v mr="$multi_rss" -v sr="$single_rss" 'BEGIN {
    mm = b / 1048576 / m; ms = b / 1048576 / s; mt = b / 1048576 / t;
    printf "LiveR2Client, multipart: %7.2f s %8.1f MiB/s  peak RSS %.1f MiB  ratio to curl %.2f\n", m, mm, mr / 1024, mm / mt;
    printf "LiveR2Client, one PUT:   %7.2f s %8.1f MiB/s  peak RSS %.1f MiB  ratio to curl %.2f\n", s, ms, sr / 1024, ms / mt;
    printf "curl -T, one PUT:        %7.2f s %8.1f MiB/s\n", t, mt;
}'
echo "Time the multipart upload spent waiting for the server, by request:"
cat "$work/multi-breakdown.txt"
