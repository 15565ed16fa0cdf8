// Button pictures as the window's resources give them: several images side by side, with the colour of the
// bottom-left pixel standing for "transparent".
#pragma once

#include <QImage>
#include <vector>

namespace ui {

// A copy in ARGB32 in which every pixel of the bottom-left pixel's colour is fully transparent.
QImage transparentGlyph(const QImage& picture);

// The picture cut into numGlyphs images of equal width, left to right; the transparent colour is taken from
// the whole picture's bottom-left pixel. Fewer than one image counts as one.
std::vector<QImage> splitGlyphs(const QImage& picture, int numGlyphs);

}  // namespace ui
