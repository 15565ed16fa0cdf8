#include "platform/ui/tapplication.h"

#include <QSettings>

#include "platform/ui/application.h"

namespace ui {
namespace {

// Qt keeps a reference to the count for the application's lifetime.
int& programOnly(int argc) {
    static int count = 0;
    count = argc > 0 ? 1 : 0;
    return count;
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(programOnly(argc), argv) {
    // Nothing is kept outside the tables. Qt's own settings (the colour dialog's custom colours) go to a
    // directory that cannot exist, so they are neither read nor written, and no file is locked or synced.
    for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
        for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

}  // namespace ui
