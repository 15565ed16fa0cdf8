#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>

#include "platform/ui/notify_event.h"

namespace ui {

// A drop-down list: OnChange runs once for each change of the selection by the user (mouse, arrow keys,
// type-ahead, wheel) and never when the program sets ItemIndex.
class TComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit TComboBox(QWidget* parent = nullptr);
    // Replaces the list; nothing is selected afterwards.
    void setItems(const QStringList& items);
    // Height in pixels of each item in the open list.
    void setItemHeight(int h);
    int ItemIndex() const { return currentIndex(); }
    void setItemIndex(int i);
    QString Item(int i) const { return itemText(i); }
    TNotifyEvent OnChange;

  private:
    int lastIndex_ = -1;
};

}  // namespace ui
