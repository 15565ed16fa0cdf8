#!/bin/sh
# A longer random walk over the window than the test command's: SEEDS seeds of COMMANDS commands each,
# from FIRST on. A failing seed prints the commands that led to the fault.
#   scripts/grid_walk.sh [BUILD_DIR] [SEEDS] [COMMANDS] [FIRST]
set -eu
build=${1:-build}
export KESP_WALK_SEEDS=${2:-20}
export KESP_WALK_COMMANDS=${3:-2000}
export KESP_WALK_SEED=${4:-1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
fi
exec "$build/tests/kesp_app_tests" --gtest_filter='GridWalkTest.*'
