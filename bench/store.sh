#!/usr/bin/env bash
# Loading a store of 3,000 releases: qm-bench (the file store's loadReleases, every record parsed and checked)
# against jq reading the same files.
source "$(dirname "$0")/common.sh"
RELEASES=${RELEASES:-3000}
"$QM_BENCH" store-generate "$WORK/data" "$RELEASES"
measure "loading ${RELEASES} releases" "$RUNS" --ours "'$QM_BENCH' store-load '$WORK/data'" \
    --peer "jq" "jq -c . '$WORK'/data/projects/*/releases/*/release.json"
