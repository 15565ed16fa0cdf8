#!/usr/bin/env bash
# Builds Kesp in each configuration of CMakePresets.json, each once and in its own folder under build/, and
# runs every test: built by GCC optimised as for a release, then by clang under AddressSanitizer +
# UndefinedBehaviorSanitizer (so that the tests too meet both compilers' warnings); then the fuzzers for a short while; last an optimised clang build without the
# tests. Warnings are errors in each. Prints the wall time of each step, and last one line counting the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/deps.sh"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
jobs=${KESP_JOBS:-$(nproc)}
log=$(mktemp)
times=$(mktemp)
trap 'rm -f "$log" "$times"' EXIT

# step WHAT COMMAND...: runs one step and notes its wall time.
step() {
    local what=$1 start=$SECONDS
    shift
    echo "== $what"
    "$@"
    printf '%4d s  %s\n' $((SECONDS - start)) "$what" | tee -a "$times"
}
# tests PRESET: the tests of one build; a failure is noted and the other steps still run. The log keeps
# ctest's summary and the build's own test log.
failures=0
tests() {
    ctest --preset "$1" -j"$jobs" | tee -a "$log" || failures=$((failures + 1))
    cat "build/$1/Testing/Temporary/LastTest.log" >>"$log"
}

step "Bygg med GCC, optimalisert (-O3)" scripts/preset.sh test
step "Tester" tests test
step "Bygg med clang, AddressSanitizer og UndefinedBehaviorSanitizer" scripts/preset.sh asan
step "Tester med AddressSanitizer og UndefinedBehaviorSanitizer" tests asan
step "Bygg av fuzzerne" scripts/preset.sh fuzz
fuzz() { scripts/fuzz.sh build/fuzz "${KESP_FUZZ_SECONDS:-30}" || failures=$((failures + 1)); }
step "Fuzzing av tabelltolkeren og filteruttrykkene" fuzz
# The program as a packager builds it: optimised, without the tests (and so without GoogleTest).
step "Optimalisert bygg med clang, uten testene" scripts/preset.sh clang-release

echo "== Tid per steg"
cat "$times"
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
    }' "$log"
[ "$failures" -eq 0 ]
