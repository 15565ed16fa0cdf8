#pragma once

#include <QWidget>

namespace ui {

enum class TBevelShape { bsLeftLine, bsBox };

class TBevel : public QWidget {
    Q_OBJECT
  public:
    explicit TBevel(QWidget* parent = nullptr);
    void setShape(TBevelShape s);

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    TBevelShape shape_ = TBevelShape::bsLeftLine;
};

}  // namespace ui
