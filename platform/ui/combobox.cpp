#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyledItemDelegate>

#include "platform/ui/application.h"
#include "platform/ui/combobox.h"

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

// The default style opens the list over the box, centred on the selected item, covering what lies beside
// it; a drop-down list drops down below the box, and above it only where the screen has no room.
class DropDownStyle : public QProxyStyle {
  public:
    DropDownStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

}  // namespace

// activated comes for every choice of the user, also of the item already selected; the last index seen
// filters those out so that OnChange means a change.
TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
    auto* style = new DropDownStyle;
    style->setParent(this);
    setStyle(style);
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
