// The program's QApplication. It takes no command line: Qt's own options (-reverse, -style, -platform …)
// do nothing, while the environment works as for any Qt program. It keeps no settings. Handlers catch
// their own exceptions (ui::guarded); notify() only catches what would otherwise end the program, and
// shows it like any other error.
#pragma once

#include <QApplication>

namespace ui {

class TApplication : public QApplication {
    Q_OBJECT
  public:
    // Only argv[0], the program's own path, reaches Qt.
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace ui
