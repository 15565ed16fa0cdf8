#pragma once

#include "platform/ui/wincontrol.h"

namespace ui {

// A panel with the raised edge and no caption.
class TPanel : public TWinControl {
    Q_OBJECT
  public:
    explicit TPanel(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* e) override;
};

}  // namespace ui
