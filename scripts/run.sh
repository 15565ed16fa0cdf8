#!/usr/bin/env bash
# Builds what running Kesp takes (the program, the sample writer, the translation) in build/run, writes the
# sample year tables into sample/ when they are missing, and starts the program there. Without a display it
# runs under Xvfb and saves a screenshot of the window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/preset.sh" run
bin="$root/build/run"
sample="$root/sample"
mkdir -p "$sample"
ls "$sample"/KESP*.DBF >/dev/null 2>&1 || "$bin/tools/kesp-sample" "$sample"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
cd "$sample"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$bin/app/kesp"
fi
mkdir -p "$root/shots"
shot="$root/shots/kesp.png"
# The picture is taken once the window is on the screen and has had a moment to draw (at most 15 s).
# KESP_XVFB_FIRST is the first display number tried (default 99), for machines where several builders share X.
xvfb-run -a -n "${KESP_XVFB_FIRST:-99}" -s "-screen 0 1280x800x24 -nolisten tcp" sh -c '
    openbox >/dev/null 2>&1 &
    sleep 0.5
    "$0" &
    pid=$!
    for i in $(seq 1 75); do
        sleep 0.2
        xdotool search --onlyvisible --name "Kesp versjon 2.0" >/dev/null 2>&1 && break
    done
    sleep 1
    import -window root "$1"
    kill $pid' "$bin/app/kesp" "$shot"
echo "Skjermbilde: $shot"
