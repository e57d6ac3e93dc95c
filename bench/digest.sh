#!/usr/bin/env bash
# SHA-256 of a 1 GiB file: qm-bench (the app's archive digest) against sha256sum and openssl dgst.
source "$(dirname "$0")/common.sh"
SIZE_MB=${SIZE_MB:-1024}
head -c $((SIZE_MB * 1024 * 1024)) /dev/urandom > "$WORK/archive.zip"
ours=$("$QM_BENCH" digest "$WORK/archive.zip" | cut -c1-64)
peer=$(sha256sum "$WORK/archive.zip" | cut -c1-64)
[[ $ours == "$peer" ]] || { echo "digests differ: $ours $peer" >&2; exit 1; }
measure "SHA-256 of ${SIZE_MB} MiB" "$RUNS" --ours "'$QM_BENCH' digest '$WORK/archive.zip'" \
    --peer "openssl dgst" "openssl dgst -sha256 '$WORK/archive.zip'" \
    --peer "sha256sum" "sha256sum '$WORK/archive.zip'"
