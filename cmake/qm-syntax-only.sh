#!/usr/bin/env bash
# The compiler launcher of the test source checks (qm_check_test_sources): the compiler only parses the file, then the
# empty object file the build expects is written, so a check runs again only when its file or a header it reads
# changed (the compiler still writes the dependency file).
set -euo pipefail
out=
args=("$@")
for ((i = 0; i + 1 < ${#args[@]}; i++)); do
    [[ ${args[i]} == -o ]] && out=${args[i + 1]}
done
"$@" -fsyntax-only
[[ -n $out ]] && : >"$out"
