#!/usr/bin/env bash
# build_files.sh SOURCE CXX: configures a copy of the source tree afresh and checks what the build files
# promise: install destinations from GNUInstallDirs, the corpus folder given on the command line reaching the
# tests, the warnings (and warnings as errors) on every compiled source, a build without the tests; then puts a source file that no
# target lists into each folder of sources and a directory-wide warning flag into one CMakeLists.txt, and
# checks that configuring fails naming each.
set -euo pipefail
src=$(realpath "$1")
cxx=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "build_files: $*"; exit 1; }

mkdir "$work/src"
(cd "$src" && tar --exclude=./build --exclude='./build-*' --exclude=./sample --exclude=./shots --exclude=./.git \
    -cf - .) | tar -xf - -C "$work/src"
configure() { # BUILD_DIR [options...]
    local dir=$1
    shift
    env -u CMAKE_CXX_COMPILER_LAUNCHER cmake -S "$work/src" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" "$@" \
        >"$dir.log" 2>&1
}

configure "$work/a" -DKESP_WERROR=ON -DCMAKE_INSTALL_BINDIR=kesp-bin -DCMAKE_INSTALL_DATADIR=kesp-share \
    -DKESP_CORPUS_DIR="$work/korpus" || { cat "$work/a.log"; fail "the copy does not configure"; }

# Every installed file goes under the two folders given.
dests=$(find "$work/a" -name cmake_install.cmake -exec grep -ho 'DESTINATION "[^"]*"' {} + | sort -u)
[ -n "$dests" ] || fail "nothing is installed"
bad=$(echo "$dests" | grep -v -E '"\$\{CMAKE_INSTALL_PREFIX\}/(kesp-bin|kesp-share)(/|")' || true)
[ -z "$bad" ] || fail "installed outside CMAKE_INSTALL_BINDIR and CMAKE_INSTALL_DATADIR: $bad"
for program in kesp kesp-sample kesp-dbf kesp-rapport; do
    grep -rqs -E "kesp-bin\" TYPE EXECUTABLE FILES \"[^\"]*/$program\"" --include=cmake_install.cmake "$work/a" ||
        fail "$program is not installed in CMAKE_INSTALL_BINDIR"
done

# The corpus folder given reaches the tests; every compiled source has the warnings, as errors.
grep -o 'KESP_CORPUS_DIR=[^ ]*' "$work/a/compile_commands.json" | grep -qF "$work/korpus" ||
    fail "-DKESP_CORPUS_DIR does not reach the tests"
files=$(grep -c '"file":' "$work/a/compile_commands.json")
for flag in -Wall -Wextra -Werror; do
    n=$(grep '"command":' "$work/a/compile_commands.json" | grep -c -- " $flag " || true)
    [ "$n" -eq "$files" ] || fail "$flag is on $n of the $files sources"
done

# As a packager configures it: without the tests, and so without GoogleTest, nothing may need them.
configure "$work/c" -DBUILD_TESTING=OFF || { tail -30 "$work/c.log"; fail "the build without the tests does not configure"; }

# The mistakes the configure-time checks catch.
folders=(platform/rtl platform/db platform/ui tools tools/report app register register/core selection graph bench
         tests/support tests/platform/rtl tests/platform/db tests/platform/ui tests/tools tests/app
         tests/register tests/register/core tests/selection tests/graph)
for f in "${folders[@]}"; do echo 'int kespStray() { return 0; }' >"$work/src/$f/zz_stray.cpp"; done
echo 'add_compile_options(-Wshadow)' >>"$work/src/graph/CMakeLists.txt"
if configure "$work/b"; then fail "a source in no target's list configures"; fi
for f in "${folders[@]}"; do
    grep -q "^  $f/zz_stray.cpp is in no target's source list" "$work/b.log" || fail "$f/zz_stray.cpp is not caught"
done
grep -q "^  graph/CMakeLists.txt sets -Wshadow for the whole directory" "$work/b.log" ||
    fail "a warning flag for a whole directory is not caught"
echo "build_files: ok (${#folders[@]} folders, $files sources)"
