# Sourced by the tests of ./run.sh: their failure count and its one way up, then a checkout in $1 holding what run.sh reads (run.sh, its scripts, the sample and
# the simulated Cloudflare account) from the checkout $2, and a home of its own in $1/home; no folder of a session.
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

make_run_checkout() {
    local checkout=$1/checkout root=$2
    mkdir -p "$checkout/tests/data/projects" "$checkout/tests/data/simulation" "$checkout/scripts" "$1/home"
    cp "$root/run.sh" "$checkout/"
    cp "$root/scripts/install-deps.sh" "$root/scripts/with-run-keyring.sh" "$checkout/scripts/"
    cp -R "$root/tests/data/projects/Tally" "$checkout/tests/data/projects/"
    cp "$root/tests/data/simulation/cloudflare.json" "$checkout/tests/data/simulation/"
    unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_STATE_HOME QM_SIMULATE QT_QPA_PLATFORM XDG_RUNTIME_DIR \
        RUN_PROGRAM QM_SIMULATION_SCENARIO
    export HOME=$1/home
}
