// Starts the program's application object with the arguments it was given and says what took effect:
// the layout direction, the style, the arguments left, the platform and the application name.
#include <QApplication>
#include <QStyle>
#include <cstdio>

#include "platform/ui/tapplication.h"

int main(int argc, char** argv) {
    ui::TApplication app(argc, argv);
    std::printf("direction=%s\nstyle=%s\narguments=%d\nplatform=%s\n",
                QApplication::isRightToLeft() ? "rtl" : "ltr",
                QApplication::style()->name().toUtf8().constData(),
                static_cast<int>(QCoreApplication::arguments().size()),
                QGuiApplication::platformName().toUtf8().constData());
    return 0;
}
