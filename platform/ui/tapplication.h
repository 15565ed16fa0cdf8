// The program's QApplication. Handlers catch their own exceptions (ui::guarded); notify() only catches what
// would otherwise end the program, and shows it like any other error.
#pragma once

#include <QApplication>

namespace ui {

class TApplication : public QApplication {
    Q_OBJECT
  public:
    TApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace ui
