#include "platform/ui/tapplication.h"

#include "platform/ui/application.h"

namespace ui {

bool TApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

}  // namespace ui
