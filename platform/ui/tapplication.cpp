#include "platform/ui/tapplication.h"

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

TApplication::TApplication(int& argc, char** argv) : QApplication(programOnly(argc), argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

}  // namespace ui
