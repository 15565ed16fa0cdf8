#!/usr/bin/env bash
# Builds Kesp and runs every test: once normally, once under AddressSanitizer + UndefinedBehaviorSanitizer,
# then the parser fuzzers for a short while; last, an optimised build with clang. Warnings are errors in each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
jobs=${KESP_JOBS:-$(nproc)}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

echo "== Bygg og tester"
"$root/scripts/build.sh" "$root/build" -DKESP_WERROR=ON
ctest --test-dir "$root/build" --output-on-failure -j"$jobs" | tee -a "$log"

echo "== Bygg og tester med AddressSanitizer og UndefinedBehaviorSanitizer"
"$root/scripts/build.sh" "$root/build-asan" -DKESP_WERROR=ON -DKESP_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions="$root/tests/lsan.supp" \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs" | tee -a "$log"

echo "== Fuzzing av tabelltolkeren og filteruttrykkene"
"$root/scripts/build.sh" "$root/build-fuzz" -DKESP_WERROR=ON -DKESP_FUZZ=ON -DKESP_GUI=OFF -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
"$root/scripts/fuzz.sh" "$root/build-fuzz" "${KESP_FUZZ_SECONDS:-30}"

# The program as a packager builds it: optimised, without the tests (and so without GoogleTest).
echo "== Optimalisert bygg med clang, uten testene"
"$root/scripts/build.sh" "$root/build-clang" -DKESP_WERROR=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF

# Both ctest runs together, in the plain form any reader of the log understands.
awk '/tests failed out of/ { failed += $4; total += $NF } END { printf "tester: %d passed, %d failed\n", total - failed, failed }' "$log"
