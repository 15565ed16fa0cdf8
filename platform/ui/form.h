// The main window's base: a top-level container with the alignment layout; it shows maximised with its
// chosen control focused.
#pragma once

#include <QCloseEvent>
#include <QString>

#include "platform/ui/wincontrol.h"

namespace ui {

class TForm : public TWinControl {
    Q_OBJECT
  public:
    explicit TForm(QWidget* parent = nullptr);
    void setCaption(const QString& c) { setWindowTitle(c); }
    // Design position of the frame and size of the client area, used when the maximised window is restored.
    void setDesignGeometry(int left, int top, int clientWidth, int clientHeight);
    // The control with the focus when the window shows.
    void setActiveControl(QWidget* w) { activeControl_ = w; }
    QWidget* ActiveControl() const { return activeControl_; }
    // Shows the window maximised and focuses the active control.
    void ShowMaximized();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    QWidget* activeControl_ = nullptr;
};

}  // namespace ui
