// Writes the window's icon for the desktop's icon theme: DIR/NxN/apps/kesp.png at the icon's own 32 x 32,
// at 16 x 16 and at 64 x 64 (each pixel doubled, so the picture stays sharp). Run by the build.
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>

#include "app/glyphs.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "bruk: kesp-icons KATALOG\n");
        return 2;
    }
    const QImage icon = glyphs::AppIcon();
    const struct {
        int size;
        Qt::TransformationMode mode;
    } sizes[] = {{16, Qt::SmoothTransformation}, {32, Qt::FastTransformation}, {64, Qt::FastTransformation}};
    for (const auto& s : sizes) {
        const QString dir = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/%1x%1/apps").arg(s.size);
        const QImage image = icon.scaled(s.size, s.size, Qt::IgnoreAspectRatio, s.mode);
        if (!QDir().mkpath(dir) || !image.save(dir + QStringLiteral("/kesp.png"), "PNG")) {
            std::fprintf(stderr, "kesp-icons: kan ikke skrive %s\n", dir.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
