#!/usr/bin/env bash
# preset.sh NAME [cmake options...]: configures the preset NAME of CMakePresets.json into build/NAME (only
# when that folder has no build yet, the presets changed, or options are given) and builds it. KESP_JOBS caps
# parallel jobs; KESP_CORPUS_DIR, when set, names the corpus of real files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=$1
shift
dir="$root/build/$name"
opts=("$@")
[ -n "${KESP_CORPUS_DIR:-}" ] && opts+=("-DKESP_CORPUS_DIR=$KESP_CORPUS_DIR")
cd "$root"
if [ ${#opts[@]} -gt 0 ] || [ ! -f "$dir/build.ninja" ] || [ CMakePresets.json -nt "$dir/CMakeCache.txt" ]; then
    cmake --preset "$name" "${opts[@]}" >/dev/null
fi
cmake --build --preset "$name" -j"${KESP_JOBS:-$(nproc)}"
