#!/usr/bin/env bash
# Builds Kesp, writes the sample year tables into sample/ when they are missing, and starts the program
# there. Without a display it runs under Xvfb and saves a screenshot of the window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build"
sample="$root/sample"
mkdir -p "$sample"
ls "$sample"/KESP*.DBF >/dev/null 2>&1 || "$root/build/tools/kesp-sample" "$sample"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
cd "$sample"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$root/build/app/kesp"
fi
mkdir -p "$root/shots"
shot="$root/shots/kesp.png"
xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" sh -c '
    openbox >/dev/null 2>&1 &
    sleep 0.5
    "$0" &
    pid=$!
    sleep 3
    import -window root "$1"
    kill $pid' "$root/build/app/kesp" "$shot"
echo "Skjermbilde: $shot"
