#!/usr/bin/env bash
# check-includes.py finds what a batch hides from its build: batch-fixture/ compiles as one batch, yet one file names
# a class it never includes and another calls a member of a class its header only declares.
set -euo pipefail
root=$1
fixture=$root/tests/Scripts/batch-fixture
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$fixture" -B "$work" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$work/configure.log"
cmake --build "$work" >"$work/build.log" || { cat "$work/build.log"; echo "the batch itself doesn't build" >&2; exit 1; }

status=0
out=$(python3 "$root/scripts/check-includes.py" "$work" "$fixture" 2>&1) || status=$?
echo "$out"
fail() { echo "check-includes-test: $1" >&2; exit 1; }
((status == 1)) || fail "the check ended with $status, not 1"
grep -q "Names.cpp: uses LeanGadget but doesn't include" <<<"$out" || fail "a class named but not included passed"
grep -q "Completes.cpp: compiles only in its batch, which completes LeanGadget" <<<"$out" ||
    fail "a class completed only by the batch passed"
! grep -q "First.cpp" <<<"$out" || fail "the file that includes what it uses was named"
