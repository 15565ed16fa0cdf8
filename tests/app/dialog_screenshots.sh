#!/usr/bin/env bash
# dialog_screenshots.sh KESP KESP_SAMPLE OUTDIR: runs the program under Xvfb with a window manager on the
# sample tables and takes two pictures for a person to look at: the colour dialog (OUTDIR/kesp-fargevalg.png)
# and the cell editor's context menu (OUTDIR/kesp-cellemeny.png). It checks that both came up, in Norwegian
# where the window system can tell (the dialog's title). Skips where Xvfb, xdotool or ImageMagick is missing.
set -euo pipefail
kesp=$(realpath "$1")
sample=$(realpath "$2")
out=$(realpath -m "$3")
for tool in xvfb-run openbox import convert compare xdotool xwininfo; do
    command -v "$tool" >/dev/null || { echo "dialog_screenshots: $tool mangler, hopper over"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
"$sample" "$work" >/dev/null
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}
export QT_QPA_PLATFORM=xcb
export KESP_K_DRIVE="$work/k"
mkdir -p "$KESP_K_DRIVE"
dialog="$out/kesp-fargevalg.png"
menu="$out/kesp-cellemeny.png"
rm -f "$dialog" "$menu"

(cd "$work" && xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" sh -c '
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
    "$0" &
    pid=$!
    for i in $(seq 1 30); do
        sleep 0.5
        win=$(xdotool search --onlyvisible --name "Kesp versjon 2.0" 2>/dev/null | head -n 1) && [ -n "$win" ] && break
    done
    sleep 1
    # The graph button (328, 8 on the button panel), then the colour button (32, 8 on the graph panel at
    # the right edge, below the two button panels of 39 and 58 pixels).
    width=$(xwininfo -id "$win" | awk "/Width:/ { print \$NF }")
    xdotool mousemove --window "$win" 340 20 click 1
    sleep 0.7
    xdotool mousemove --window "$win" $((width - 201 + 44)) $((97 + 20)) click 1
    sleep 1.2
    xdotool search --onlyvisible --name "^Farge$" >"$3/dialog-window" 2>/dev/null || true
    import -window root "$1"
    xdotool key Escape
    sleep 0.5
    # A cell of the last row: type into it, then the right button on its editor.
    xdotool mousemove --window "$win" 140 $(( $(xwininfo -id "$win" | awk "/Height:/ { print \$NF }") - 30 )) click 1
    sleep 0.3
    xdotool type 12
    sleep 0.3
    import -window root "$3/before-menu.png"
    xdotool click 3
    sleep 0.8
    import -window root "$2"
    xdotool key Escape
    sleep 0.2
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    kill $wm 2>/dev/null || true' "$kesp" "$dialog" "$menu" "$work")

[ -s "$work/dialog-window" ] || { echo "dialog_screenshots: fargevalget kom ikke opp med tittelen Farge"; exit 1; }
[ -s "$dialog" ] && [ -s "$menu" ] || { echo "dialog_screenshots: fikk ikke bildene"; exit 1; }
changed=$(compare -metric AE "$work/before-menu.png" "$menu" null: 2>&1 || true)
echo "dialog_screenshots: $dialog, $menu (menyen endret $changed punkter)"
[ "${changed%%.*}" -ge 2000 ] 2>/dev/null || { echo "dialog_screenshots: menyen kom ikke opp"; exit 1; }
echo "dialog_screenshots: ok"
