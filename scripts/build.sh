#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures and builds the project into DIR; KESP_JOBS caps parallel jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j"${KESP_JOBS:-$(nproc)}"
