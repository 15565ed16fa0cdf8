#!/usr/bin/env bash
# Builds Kesp in each configuration of CMakePresets.json, each once and in its own folder under build/, and
# runs every test: built by GCC optimised as for a release, then by clang under AddressSanitizer +
# UndefinedBehaviorSanitizer (so that the tests too meet both compilers' warnings); then the fuzzers for a short
# while; last an optimised clang build without the tests. Warnings are errors in each. A build's tests, and the
# fuzzing, run while the next configuration builds, and their output is shown whole when they are done. Prints
# the wall time of each step, and last one line counting the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/deps.sh"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
jobs=${KESP_JOBS:-$(nproc)}
work=$(mktemp -d)
# a step still running beside a build when the script stops is stopped with it
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
began=$SECONDS

# step WHAT COMMAND...: runs one step and notes its wall time.
step() {
    local what=$1 start=$SECONDS
    shift
    echo "== $what"
    "$@"
    printf '%4d s  %s\n' $((SECONDS - start)) "$what" >>"$work/times"
}
# beside NAME WHAT COMMAND...: starts a step that runs while the next configuration builds; its output waits
# in a file until finish NAME shows it whole, with the step's own wall time.
beside() {
    local name=$1
    echo "$2" >"$work/$name.what"
    shift 2
    (
        start=$SECONDS rc=0
        "$@" >"$work/$name.out" 2>&1 &
        trap 'kill $! 2>/dev/null' TERM
        wait $! || rc=$?
        echo $((SECONDS - start)) >"$work/$name.time"
        exit $rc
    ) &
    echo $! >"$work/$name.pid"
}
failures=0
finish() {
    local name=$1 rc=0 what
    wait "$(cat "$work/$name.pid")" || rc=$?
    what=$(cat "$work/$name.what")
    echo "== $what"
    cat "$work/$name.out"
    printf '%4d s  %s (ved siden av et bygg)\n' "$(cat "$work/$name.time")" "$what" >>"$work/times"
    [ $rc -eq 0 ] || failures=$((failures + 1))
}
# build PRESET: a build gives way (nice) to the tests or fuzzers that run beside it.
build() { nice -n 10 scripts/preset.sh "$1"; }
# tests PRESET: the tests of one build. Its log keeps ctest's summary and the build's own test log.
tests() {
    local rc=0
    ctest --preset "$1" -j"$jobs" | tee "$work/$1.log" || rc=$?
    cat "build/$1/Testing/Temporary/LastTest.log" >>"$work/$1.log"
    return $rc
}
fuzz() { scripts/fuzz.sh build/fuzz "${KESP_FUZZ_SECONDS:-30}"; }

step "Bygg med GCC, optimalisert (-O3)" build test
beside gcc "Tester" tests test
step "Bygg med clang, AddressSanitizer og UndefinedBehaviorSanitizer" build asan
finish gcc
# The slowest tests first: a fresh build has no times of its own yet, the same tests' times in the GCC build
# order them as well.
cost=Testing/Temporary/CTestCostData.txt
if [ ! -f "build/asan/$cost" ] && [ -f "build/test/$cost" ]; then
    mkdir -p "build/asan/${cost%/*}"
    cp "build/test/$cost" "build/asan/$cost"
fi
beside asan "Tester med AddressSanitizer og UndefinedBehaviorSanitizer" tests asan
step "Bygg av fuzzerne" build fuzz
beside fuzz "Fuzzing av tabelltolkeren og filteruttrykkene" fuzz
# The program as a packager builds it: optimised, without the tests (and so without GoogleTest).
step "Optimalisert bygg med clang, uten testene" build clang-release
finish asan
finish fuzz

echo "== Tid per steg"
cat "$work/times"
printf '%4d s  i alt\n' $((SECONDS - began))
# Both test runs together, in the plain form any reader of the log understands; the tests that skipped for
# want of the corpus of real files are counted by the message they skip with.
awk '
    /tests failed out of/ { failed += $4; total += $NF }
    /\(Skipped\)$/ { skipped++ }
    /^[0-9]+\/[0-9]+ Testing: / { corpus_seen = 0 }
    /no corpus of real dBase files at / && !corpus_seen { corpus++; corpus_seen = 1; where = $0 }
    END {
        if (corpus) {
            sub(/.*no corpus of real dBase files at /, "", where)
            printf "hoppet over: %d, av dem %d fordi korpuset med ekte filer mangler (%s)\n", skipped, corpus, where
        }
        printf "tester: %d passed, %d failed, %d skipped\n", total - failed - skipped, failed, skipped
    }' "$work/test.log" "$work/asan.log"
[ "$failures" -eq 0 ]
