#pragma once

#include <QWidget>
#include <vector>

namespace ui {

// Alignment decides the layout of a container's children, in creation order: top, bottom, left and
// right edges take what they need, the client control the rest; hidden controls take no room.
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// A container that lays out its children by their alignment whenever it or a child changes size or
// visibility. Children without an alignment keep their own geometry.
class TWinControl : public QWidget {
    Q_OBJECT
  public:
    explicit TWinControl(QWidget* parent = nullptr);
    static void setAlign(QWidget* child, TAlign a);
    static TAlign Align(const QWidget* child);
    void AlignControls();

  protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    std::vector<QWidget*> childOrder_;  // creation order; raise() and lower() reorder children()
    bool aligning_ = false;
};

}  // namespace ui
