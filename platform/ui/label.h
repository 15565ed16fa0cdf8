#pragma once

#include <QLabel>
#include <QString>

namespace ui {

class TLabel : public QLabel {
    Q_OBJECT
  public:
    explicit TLabel(QWidget* parent = nullptr);
    void setCaption(const QString& c) { setText(c); }
};

}  // namespace ui
