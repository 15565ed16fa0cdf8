#!/usr/bin/env bash
# install.sh BUILD: installs the build into a scratch prefix as a packager would, checks the usual places
# (programs, translation, menu entry, icons), then moves the whole tree and checks that the installed
# program still finds its translation there (strace shows the file it opens).
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install: $*"; exit 1; }

cmake --install "$build" --prefix "$work/a" >/dev/null
for f in bin/kesp bin/kesp-dbf bin/kesp-sample bin/kesp-rapport share/kesp/translations/qt_nb.qm \
         share/applications/kesp.desktop share/icons/hicolor/16x16/apps/kesp.png \
         share/icons/hicolor/32x32/apps/kesp.png share/icons/hicolor/64x64/apps/kesp.png; do
    [ -s "$work/a/$f" ] || fail "$f mangler"
done
for f in bin/kesp bin/kesp-dbf bin/kesp-sample bin/kesp-rapport; do [ -x "$work/a/$f" ] || fail "$f kan ikke kjøres"; done

desktop="$work/a/share/applications/kesp.desktop"
grep -qx 'Exec=kesp' "$desktop" || fail "menyoppføringen starter ikke kesp"
grep -qx 'Icon=kesp' "$desktop" || fail "menyoppføringen har ikke ikonet"
grep -q '^Comment=.*[æøå]' "$desktop" || fail "menyoppføringen har ingen norsk kommentar"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "menyoppføringen er ugyldig"
fi
if command -v identify >/dev/null; then
    for n in 16 32 64; do
        size=$(identify -format '%wx%h' "$work/a/share/icons/hicolor/${n}x${n}/apps/kesp.png")
        [ "$size" = "${n}x${n}" ] || fail "ikonet ${n}x${n} er $size"
    done
fi

# Moved elsewhere, the program looks for its translation beside its own bin directory.
mv "$work/a" "$work/b"
if ! command -v strace >/dev/null; then
    echo "install: strace mangler, hopper over sjekken av oversettelsen"
    exit 0
fi
mkdir -p "$work/run/k"
(cd "$work/run" && QT_QPA_PLATFORM=offscreen KESP_K_DRIVE="$work/run/k" XDG_RUNTIME_DIR="$work/run" \
    timeout 2 strace -f -e trace=openat -o "$work/trace" "$work/b/bin/kesp" >/dev/null 2>&1) || true
grep -E "openat\(.*\"$work/b/bin/\.\./share/kesp/translations/qt_nb\.qm\".* = [0-9]+" "$work/trace" >/dev/null ||
    fail "det flyttede programmet fant ikke oversettelsen"
echo "install: ok"
