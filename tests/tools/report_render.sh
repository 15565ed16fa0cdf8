#!/usr/bin/env bash
# report_render.sh KESP_RAPPORT KESP_SAMPLE OUTDIR [år]: renders the season report of the sample year 2001 (with
# "år": the broodstock page of all the sample years) in a real browser (Chromium, headless): a screenshot and
# the first pages printed to PNG in OUTDIR for a person to look at, every printed page A4, and no element of
# the print layout wider than an A4 sheet's text width.
# Exits 77 (skipped) where Chromium or the PDF tools are missing.
set -euo pipefail
rapport=$(realpath "$1")
sample=$(realpath "$2")
outdir=$(realpath -m "$3")
page=${4:-sesong}
name=kesp-rapport
[ "$page" = år ] && name=kesp-avlsfisk

for tool in chromium pdfinfo pdftoppm; do
    if ! command -v "$tool" >/dev/null; then
        echo "report_render: $tool mangler (scripts/deps.sh installerer det), hopper over"
        exit 77
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$outdir"
"$sample" "$work" >/dev/null
if [ "$page" = år ]; then
    "$rapport" --år "$work" -o "$work/rapport.html"
else
    "$rapport" "$work/KESP01.DBF" --dato 20.03.2001 -o "$work/rapport.html"
fi

browser() {
    local flags=(--headless --disable-gpu --no-first-run --disable-background-networking
                 --disable-component-update --disable-sync --hide-scrollbars --user-data-dir="$work/profil-$RANDOM")
    [ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
    timeout 120 chromium "${flags[@]}" "$@" 2>"$work/chromium.err"
}

# The screenshot, for a person to look at.
browser --screenshot="$outdir/$name.png" --window-size=800,2400 "file://$work/rapport.html" >/dev/null
[ -s "$outdir/$name.png" ] || { echo "report_render: ingen skjermdump"; cat "$work/chromium.err"; exit 1; }

# Printed: every page A4 (595 x 842 points, give or take a point).
browser --no-pdf-header-footer --print-to-pdf="$work/rapport.pdf" "file://$work/rapport.html" >/dev/null
pages=$(pdfinfo "$work/rapport.pdf" | awk '/^Pages:/ { print $2 }')
[ "${pages:-0}" -ge 1 ] || { echo "report_render: PDF uten sider"; exit 1; }
bad=$(pdfinfo -f 1 -l "$pages" "$work/rapport.pdf" | awk '/^Page +[0-9]+ size:/ {
    if ($4 < 594 || $4 > 596 || $6 < 841 || $6 > 843) print }')
[ -z "$bad" ] || { echo "report_render: sider som ikke er A4:"; echo "$bad"; exit 1; }
pdftoppm -r 60 -png -f 1 -l 3 "$work/rapport.pdf" "$outdir/$name-side"

# Widths: the print rules applied on screen, in a window as wide as the text of an A4 sheet with the page's
# 12 mm margins (186 mm = 703 px), and a script that lists every element reaching past either edge.
# (A script after the page's end is still run, in its body.)
{
    sed 's/@media print/@media all/' "$work/rapport.html"
    cat <<'SCRIPT'
<script>
(function () {
  var w = document.documentElement.clientWidth, out = [];
  document.querySelectorAll("body *").forEach(function (e) {
    var r = e.getBoundingClientRect();
    if (r.width > 0 && (r.right > w + 0.5 || r.left < -0.5))
      out.push(e.tagName + " " + Math.round(r.left) + ".." + Math.round(r.right));
  });
  var p = document.createElement("pre");
  p.textContent = "BREDDE " + w + " FOR-BREDE " + out.length + "\n" + out.slice(0, 20).join("\n");
  document.body.appendChild(p);
})();
</script>
SCRIPT
} >"$work/maal.html"
browser --window-size=703,1000 --dump-dom "file://$work/maal.html" >"$work/maal.dom"
line=$(grep -o 'BREDDE [0-9]* FOR-BREDE [0-9]*' "$work/maal.dom" || true)
if [ -z "$line" ]; then
    echo "report_render: målingen ga ikke noe svar"
    exit 1
fi
echo "report_render: $line; $pages sider A4; bilder i $outdir"
case "$line" in
    *"FOR-BREDE 0") ;;
    *) sed -n '/<pre>BREDDE/,/<\/pre>/p' "$work/maal.dom"; exit 1 ;;
esac
