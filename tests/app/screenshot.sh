#!/usr/bin/env bash
# screenshot.sh KESP KESP_SAMPLE [PNG]: runs the program maximised under Xvfb with a window manager, on the
# sample tables in a fresh working directory, grabs the screen and checks that the window is on it: the
# screen's size, the grid's white cells, the maroon column titles and the button face of the panels. Where
# xdotool and xwininfo are at hand it then clicks the graph button, grabs the screen again (PNG with "-graf" before the
# extension) and checks the graph's picture: the dotted month lines and the bars of the 2001 table.
set -euo pipefail
kesp=$(realpath "$1")
sample=$(realpath "$2")
png=$(realpath -m "${3:-$(dirname "$kesp")/kesp-screenshot.png}")
graphpng="${png%.png}-graf.png"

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
rm -f "$png" "$graphpng"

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
    # A loaded machine may take a while to maximise the window: wait until it spans the screen (at most 10 s).
    if command -v xdotool >/dev/null && command -v xwininfo >/dev/null; then
        for i in $(seq 1 20); do
            win=$(xdotool search --onlyvisible --name "Kesp versjon 2.0" 2>/dev/null | head -n 1)
            if [ -n "$win" ] && [ "$(xwininfo -id "$win" | awk "/Width:/ { print \$NF }")" -ge 1200 ]; then break; fi
            sleep 0.5
        done
    fi
    sleep 1.5
    import -window root "$1"
    if command -v xdotool >/dev/null && command -v xwininfo >/dev/null; then
        win=$(xdotool search --onlyvisible --name "Kesp versjon 2.0" | head -n 1)
        # The graph button sits at 328, 8 (25 x 25) on the button panel at the top left of the client area.
        xdotool mousemove --window "$win" 340 20 click 1
        sleep 3
        xwininfo -id "$win" >"$3"
        import -window root "$2"
    fi
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    kill $wm 2>/dev/null || true' "$kesp" "$png" "$graphpng" "$work/geometry")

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

if [ -s "$work/geometry" ]; then
    [ -s "$graphpng" ] || { echo "screenshot: fikk ikke noe bilde av grafen"; exit 1; }
    # The picture (183 x 201) stands at 8, 40 on the graph panel, which takes the 201 pixels at the client
    # area's right edge below the two button panels (39 + 58 pixels).
    X=$(awk '/Absolute upper-left X:/ { print $NF }' "$work/geometry")
    Y=$(awk '/Absolute upper-left Y:/ { print $NF }' "$work/geometry")
    WIDTH=$(awk '/Width:/ { print $NF }' "$work/geometry")
    crop="$work/graf.png"
    convert "$graphpng" -crop "183x201+$((X + WIDTH - 201 + 8))+$((Y + 97 + 40))" +repage "$crop"
    dark() { # pixels of the column range that are black
        convert "$crop" -crop "$1" +repage -fill white +opaque black -fill black -opaque black \
            -format '%[fx:int((1-mean)*w*h+0.5)]' info:
    }
    line=$(dark 1x201+31+0)
    # March and April, between the month lines.
    bars=$(($(dark 30x201+60+0) + $(dark 29x201+91+0)))
    echo "screenshot: $graphpng, månedslinja i kolonne 31 har $line prikker, søylene $bars svarte punkter"
    [ "$line" -ge 60 ] && [ "$line" -le 70 ] || { echo "screenshot: månedslinja er ikke prikket som ventet"; exit 1; }
    [ "$bars" -ge 200 ] || { echo "screenshot: ingen søyler i grafen"; exit 1; }
fi
echo "screenshot: ok"
