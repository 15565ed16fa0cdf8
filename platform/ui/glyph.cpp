#include "platform/ui/glyph.h"

#include <algorithm>

namespace ui {

QImage transparentGlyph(const QImage& picture) {
    if (picture.isNull()) return {};
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = out.pixel(0, out.height() - 1);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if (line[x] == key) line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return out;
}

std::vector<QImage> splitGlyphs(const QImage& picture, int numGlyphs) {
    std::vector<QImage> images;
    if (picture.isNull()) return images;
    const int n = std::clamp(numGlyphs, 1, std::max(1, picture.width()));
    const QImage all = transparentGlyph(picture);
    const int w = all.width() / n;
    for (int i = 0; i < n; ++i) images.push_back(all.copy(i * w, 0, w, all.height()));
    return images;
}

}  // namespace ui
