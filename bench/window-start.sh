#!/usr/bin/env bash
# Quillmark's start to its first painted main window with 100 apps × 1,000 releases in the store (whole process:
# Qt, the environment, the model's load, the window painted with the sidebar and the first screen), against a bare
# Qt main window of the same size. Goal: under 1.5 s and under 300 MiB. Needs a display:
#   xvfb-run -a -s "-screen 0 1440x900x24" bench/window-start.sh
# Build first: cmake -S . -B build -DQM_BUILD_BENCH=ON && cmake --build build --target qm_window_start_bench
source "$(dirname "$0")/common.sh"
APPS=${APPS:-100}
RELEASES=${RELEASES:-1000}
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    echo "window-start.sh needs a display: xvfb-run -a -s \"-screen 0 1440x900x24\" $0" >&2
    exit 1
fi
START=$BUILD_DIR/bench/qm-window-start
"$BUILD_DIR/bench/qm-model-load" generate "$WORK/home/data/Quillmark" "$APPS" "$RELEASES"
# The stand-in Xcode answers the status check; the first start also writes the settings file and the log.
"$START" app "$WORK/home"
"$START" app "$WORK/home"
measure "start to the loaded, painted window: ${APPS} apps × ${RELEASES} releases" "$RUNS" \
    --ours "'$START' app '$WORK/home'" --peer "bare Qt window" "'$START' bare"
