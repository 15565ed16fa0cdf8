#include <QShowEvent>

#include "platform/ui/colours.h"
#include "platform/ui/form.h"

namespace ui {

TForm::TForm(QWidget* parent) : TWinControl(parent) {
    setWindowFlag(Qt::Window);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, clBtnFace());
    setPalette(pal);
    setAutoFillBackground(true);
}

// Qt places the frame at the position and gives the client area the size; both are the normal geometry the
// window returns to when it is restored from maximised.
void TForm::setDesignGeometry(int left, int top, int clientWidth, int clientHeight) {
    move(left, top);
    resize(clientWidth, clientHeight);
}

void TForm::ShowMaximized() {
    showMaximized();
    activateWindow();
    if (activeControl_) activeControl_->setFocus(Qt::ActiveWindowFocusReason);
}

void TForm::showEvent(QShowEvent* e) {
    TWinControl::showEvent(e);
    if (activeControl_ && !e->spontaneous()) activeControl_->setFocus(Qt::ActiveWindowFocusReason);
}

}  // namespace ui
