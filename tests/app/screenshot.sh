#!/usr/bin/env bash
# screenshot.sh KESP KESP_SAMPLE [PNG]: runs the program maximised under Xvfb with a window manager, on the
# sample tables in a fresh working directory, grabs the screen and checks that the window is on it: the
# screen's size, the grid's white cells, the maroon column titles and the button face of the panels.
set -euo pipefail
kesp=$(realpath "$1")
sample=$(realpath "$2")
png=$(realpath -m "${3:-$(dirname "$kesp")/kesp-screenshot.png}")

for tool in xvfb-run openbox import convert identify; do
    if ! command -v "$tool" >/dev/null; then
        echo "screenshot: $tool mangler, hopper over"
        exit 0
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$sample" "$work" >/dev/null
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}
# The test run may ask for offscreen windows; this one must reach the X server.
export QT_QPA_PLATFORM=xcb
# The fallback drive exists but is empty: the tables come from the working directory.
export KESP_K_DRIVE="$work/k"
mkdir -p "$KESP_K_DRIVE"
rm -f "$png"

(cd "$work" && xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" sh -c '
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
    "$0" &
    pid=$!
    # Wait until the window is up (at most 15 s where xwininfo can tell), then let it draw.
    if command -v xwininfo >/dev/null; then
        for i in $(seq 1 30); do
            sleep 0.5
            if xwininfo -root -tree 2>/dev/null | grep -q "Kesp versjon 2.0"; then break; fi
        done
    else
        sleep 3
    fi
    sleep 1.5
    import -window root "$1"
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    kill $wm 2>/dev/null || true' "$kesp" "$png")

[ -s "$png" ] || { echo "screenshot: fikk ikke noe bilde"; exit 1; }
size=$(identify -format '%wx%h' "$png")
[ "$size" = "1280x800" ] || { echo "screenshot: bildet er $size, ventet 1280x800"; exit 1; }

# Share of the screen near a colour, in ten-thousandths (the titles' text is smoothed, hence the fuzz).
share() {
    convert "$png" -fuzz "$2" -fill black +opaque "$1" -fill white -opaque "$1" -format '%[fx:int(mean*10000)]' info:
}
white=$(share '#ffffff' 0%)
maroon=$(share '#800000' 15%)
face=$(convert "$png" -format '%[pixel:p{640,60}]' info:)
echo "screenshot: $png ($size), hvitt ${white}/10000, rødbrunt ${maroon}/10000, panelfarge $face"
[ "$white" -ge 2000 ] || { echo "screenshot: for lite hvitt - rutenettet mangler"; exit 1; }
[ "$maroon" -ge 5 ] || { echo "screenshot: ingen rødbrune kolonnetitler"; exit 1; }
case "$face" in white | "srgb(255,255,255)" | black | "srgb(0,0,0)")
    echo "screenshot: panelet har ikke knappeflatefargen"; exit 1;;
esac
convert "$png" -format '%[fx:standard_deviation]' info: | awk '{ exit !($1 > 0.05) }' ||
    { echo "screenshot: bildet er ensfarget"; exit 1; }
echo "screenshot: ok"
