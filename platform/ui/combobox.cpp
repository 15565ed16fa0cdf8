#include <QStyledItemDelegate>

#include "platform/ui/application.h"
#include "platform/ui/controls.h"

namespace ui {
namespace {

class FixedHeightDelegate : public QStyledItemDelegate {
  public:
    FixedHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), height_);
    }

  private:
    int height_;
};

}  // namespace

// activated comes for every choice of the user, also of the item already selected; the last index seen
// filters those out so that OnChange means a change.
TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    connect(this, &QComboBox::activated, this, [this](int i) {
        if (i == lastIndex_) return;
        lastIndex_ = i;
        guarded([this] {
            if (OnChange) OnChange();
        });
    });
}

void TComboBox::setItems(const QStringList& items) {
    clear();
    addItems(items);
    setCurrentIndex(-1);
    lastIndex_ = -1;
}

void TComboBox::setItemHeight(int h) {
    setItemDelegate(new FixedHeightDelegate(h, this));
}

void TComboBox::setItemIndex(int i) {
    setCurrentIndex(i);
    lastIndex_ = currentIndex();
}

}  // namespace ui
