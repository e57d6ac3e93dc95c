#!/usr/bin/env bash
# The app model's load() on 100 apps × 1,000 releases (whole process: the environment, the store, job recovery,
# the status check) against jq reading the same JSON files. Goal: under 1 s and at most 2× jq.
source "$(dirname "$0")/common.sh"
APPS=${APPS:-100}
RELEASES=${RELEASES:-1000}
LOADER=$BUILD_DIR/bench/qm-model-load
"$LOADER" generate "$WORK/home/data/Quillmark" "$APPS" "$RELEASES"
measure "loading ${APPS} apps × ${RELEASES} releases" "$RUNS" --ours "'$LOADER' load '$WORK/home'" \
    --peer "jq" "find '$WORK/home/data/Quillmark/projects' -name '*.json' -print0 | xargs -0 jq -c . "
