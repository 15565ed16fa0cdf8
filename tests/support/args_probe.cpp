// Starts the program's application object with the arguments it was given and says what took effect:
// the layout direction, the style, the arguments left and the platform. With KESP_PROBE=colour it also
// adds a custom colour in the colour dialog and reports the first custom colour it started with.
#include <QApplication>
#include <QColorDialog>
#include <QStyle>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ui/colordialog.h"
#include "platform/ui/tapplication.h"

int main(int argc, char** argv) {
    ui::TApplication app(argc, argv);
    std::printf("direction=%s\nstyle=%s\narguments=%d\nplatform=%s\n",
                QApplication::isRightToLeft() ? "rtl" : "ltr",
                QApplication::style()->name().toUtf8().constData(),
                static_cast<int>(QCoreApplication::arguments().size()),
                QGuiApplication::platformName().toUtf8().constData());
    const char* mode = std::getenv("KESP_PROBE");
    if (mode && std::strcmp(mode, "colour") == 0) {
        std::printf("custom0=%s\n", QColorDialog::customColor(0).name().toUtf8().constData());
        // While the dialog is up, as its "add to custom colours" button does; then OK.
        QTimer::singleShot(50, [] {
            QColorDialog::setCustomColor(0, QColor(Qt::red));
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->accept();
        });
        ui::TColorDialog dialog;
        std::printf("confirmed=%d\n", dialog.Execute() ? 1 : 0);
    }
    return 0;
}
