#!/usr/bin/env bash
# What a newcomer meets first: the README's two commands at its top, and ./run.sh's answer when there is no display,
# to --help and to an option it doesn't know (all before it installs or builds anything).
set -uo pipefail
root=${1:?the checkout}
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The README: the title, then a block of exactly the two commands.
mapfile -t head < <(sed -n '1,7p' "$root/README.md")
[[ ${head[0]} == "# Quillmark" ]] || fail "the README starts with its title, not: ${head[0]}"
[[ ${head[2]} == '```sh' ]] || fail "the commands follow the title at once, not: ${head[2]}"
[[ ${head[3]} == "./run.sh "* ]] || fail "the first command is ./run.sh, not: ${head[3]}"
[[ ${head[4]} == "./test.sh "* ]] || fail "the second command is ./test.sh, not: ${head[4]}"
[[ ${head[5]} == '```' ]] || fail "no third command: ${head[5]}"

# No display: one line saying how to run it on a virtual one, and nothing installed or built.
output=$(env -u DISPLAY -u WAYLAND_DISPLAY RUN_BUILD_DIR=/nonexistent "$root/run.sh" 2>&1)
status=$?
[[ $status == 1 ]] || fail "without a display run.sh ends with 1, not $status"
[[ $(wc -l <<<"$output") == 1 ]] || fail "without a display run.sh says one line, not: $output"
[[ $output == *"xvfb-run -a ./run.sh"* ]] || fail "the line names xvfb-run: $output"

output=$(DISPLAY=:404 "$root/run.sh" --no-such-option 2>&1)
status=$?
[[ $status == 2 ]] || fail "an unknown option ends with 2, not $status"
[[ $output == *"--no-such-option"* ]] || fail "the unknown option is named: $output"

# The simulated Apple's three answers, each named with what it plays; one it doesn't know is refused, named.
output=$(DISPLAY=:404 "$root/run.sh" --help 2>&1)
for answer in "accept       Apple accepts the app" "reject       Apple rejects an unsigned file" \
    "unavailable  Apple is briefly unavailable, then accepts"; do
    [[ $output == *"$answer"* ]] || fail "--help lists the answer \"$answer\": $output"
done
[[ $output == *"--apple=<answer>"* ]] || fail "--help names the option: $output"
[[ $output != *"set -e"* ]] || fail "--help shows only the comment at the top: $output"
output=$(DISPLAY=:404 "$root/run.sh" --apple=maybe 2>&1)
status=$?
[[ $status == 2 ]] || fail "an unknown answer ends with 2, not $status"
[[ $output == *'"maybe"'* && $output == *"accept, reject or unavailable"* ]] ||
    fail "an unknown answer is named beside the three: $output"

exit $((failures > 0))
