#!/usr/bin/env bash
# Uploading a large release archive to s3rver on loopback: our uploader (LiveR2Client over the libcurl transport,
# multipart, every part signed over its own hash) against `rclone copyto` and `aws s3 cp` (Debian's rclone and
# awscli) with the same part size, and `curl -T` (one unsigned PUT) for reference, the same file to the same
# server. Prints each one's median time and peak RSS, and the ratios. The goal: at least as fast as rclone and
# aws, our peak RSS under 64 MiB. s3rver's own CompleteMultipartUpload copies the parts into one file, which
# costs the three multipart uploaders alike.
# Run by hand: bench/r2-upload.sh [size in MiB, default 2048] [runs, default 3]
set -euo pipefail
cd "$(dirname "$0")/.."
size_mib=${1:-2048}
runs=${2:-3}
part_mib=16

for tool in rclone /usr/bin/aws; do
    command -v "$tool" > /dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done

export CCACHE_BASEDIR=/work CCACHE_NOHASHDIR=1
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF -DQM_BUILD_UI=OFF \
    -DQM_BUILD_BENCH=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache > /dev/null
cmake --build build-bench -j3 --target qm_r2_upload_bench > /dev/null

work=$(mktemp -d)
s3pid=""
cleanup() { [[ -n $s3pid ]] && kill "$s3pid" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/data"
# Started as the tests start it, so an answered write is whole on disk here too.
node --openssl-legacy-provider tests/Hosting/servers/s3rver.js -d "$work/data" -a 127.0.0.1 -p 0 \
    --configure-bucket bench-bucket > "$work/s3rver.log" 2>&1 &
s3pid=$!
for _ in $(seq 100); do grep -q "listening on" "$work/s3rver.log" && break; sleep 0.1; done
port=$(grep -o 'listening on [0-9.]*:[0-9]*' "$work/s3rver.log" | sed 's/.*://')
endpoint="http://127.0.0.1:$port"

echo "Writing a ${size_mib} MiB file of random bytes..."
head -c $((size_mib * 1048576)) /dev/urandom > "$work/payload.bin"
digest=$(sha256sum "$work/payload.bin" | cut -d' ' -f1)
bytes=$((size_mib * 1048576))

# The peers, configured for s3rver through their own files and variables only, with our part size and our
# multipart threshold (100 MiB); everything else is their default (rclone: 4 parts at once; aws: 10 requests).
export RCLONE_CONFIG="$work/rclone.conf"
cat > "$RCLONE_CONFIG" <<EOF
[s3rver]
type = s3
provider = Other
access_key_id = S3RVER
secret_access_key = S3RVER
endpoint = $endpoint
region = us-east-1
chunk_size = ${part_mib}Mi
upload_cutoff = 100Mi
EOF
export AWS_CONFIG_FILE="$work/aws.conf" AWS_SHARED_CREDENTIALS_FILE="$work/aws.credentials"
cat > "$AWS_CONFIG_FILE" <<EOF
[default]
region = us-east-1
s3 =
    multipart_chunksize = ${part_mib}MB
    multipart_threshold = 100MB
EOF
printf '[default]\naws_access_key_id = S3RVER\naws_secret_access_key = S3RVER\n' > "$AWS_SHARED_CREDENTIALS_FILE"
export AWS_EC2_METADATA_DISABLED=true
# Plain HTTP on loopback: a CA bundle named by the environment only makes rclone's S3 client refuse to start.
unset AWS_CA_BUNDLE

declare -A commands=(
    [ours]="build-bench/bench/qm_r2_upload_bench $endpoint bench-bucket $work/payload.bin $digest"
    [rclone]="rclone copyto -q $work/payload.bin s3rver:bench-bucket/bench/rclone.bin"
    [aws]="/usr/bin/aws s3 cp --only-show-errors --endpoint-url $endpoint $work/payload.bin s3://bench-bucket/bench/aws.bin"
    [curl]="curl -sS -o /dev/null -T $work/payload.bin $endpoint/bench-bucket/bench/curl.bin"
)
order=(ours rclone aws curl)

# One run: wall time in seconds and peak RSS in KiB, from GNU time; the uploaded object is removed afterwards
# so s3rver's folder never holds more than one copy.
run_once() {
    /usr/bin/time -f "%e %M" -o "$work/time.txt" sh -c "${commands[$1]}" > /dev/null 2> "$work/$1.err" ||
        { echo "$1 failed:" >&2; cat "$work/$1.err" >&2; exit 1; }
    rm -rf "$work/data/bench-bucket/bench"
    cat "$work/time.txt"
}
declare -A times rss
for ((run = 1; run <= runs; run++)); do
    for name in "${order[@]}"; do
        read -r t m < <(run_once "$name")
        times[$name]+="$t "
        rss[$name]+="$m "
        echo "  run $run, $name: $t s, peak RSS $((m / 1024)) MiB"
    done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
ours=$(median <<< "${times[ours]}")
echo "${size_mib} MiB to s3rver in ${part_mib} MiB parts, medians of $runs runs:"
for name in "${order[@]}"; do
    t=$(median <<< "${times[$name]}")
    m=$(median <<< "${rss[$name]}")
    awk -v n="$name" -v t="$t" -v m="$m" -v b="$bytes" -v o="$ours" 'BEGIN {
        line = sprintf("  %-7s %7.2f s %8.1f MiB/s  peak RSS %7.1f MiB", n, t, b / 1048576 / t, m / 1024);
        if (n != "ours") line = line sprintf("  ours / %s: %.2f of its time (%.2fx its speed)", n, o / t, t / o);
        print line }'
done
