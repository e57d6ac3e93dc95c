#!/usr/bin/env bash
# Quillmark's start with 100 apps × 1,000 releases in the store (whole process: Qt, the environment, the model's
# load, the window painted with the sidebar and the selected app's home), against a bare Qt main window of the same
# size; then the same start on until every app's history has been read (the model reads the others after the first
# paint). Goals: the home painted loaded within 3× the bare window, under 300 MiB. Needs a display:
#   xvfb-run -a -s "-screen 0 1440x900x24" bench/window-start.sh
# On two cores: xvfb-run -a -s "-screen 0 1440x900x24" taskset -c 0,1 bench/window-start.sh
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
measure "start to the selected app's home, loaded and painted: ${APPS} apps × ${RELEASES} releases" "$RUNS" \
    --ours "'$START' app '$WORK/home'" --peer "bare Qt window" "'$START' bare"
measure "start to every app's history read: ${APPS} apps × ${RELEASES} releases" "$RUNS" \
    --ours "'$START' app-all '$WORK/home'" --peer "bare Qt window" "'$START' bare"
