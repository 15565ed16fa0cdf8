#include <QColorDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "platform/ui/colordialog.h"

namespace ui {
namespace {

std::function<QColor(QColor)>& chooser() {
    static std::function<QColor(QColor)> c;
    return c;
}

// Qt's own dialog in place of the system's, with Norwegian texts on its buttons (Qt has no Bokmål
// translation here).
QColor runDialog(const QColor& initial, QWidget* parent) {
    QColorDialog dialog(initial, parent);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setWindowTitle(QStringLiteral("Farge"));
    if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
        if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("OK"));
        if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel))
            cancel->setText(QStringLiteral("Avbryt"));
    }
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedColor();
}

}  // namespace

bool TColorDialog::Execute(QWidget* parent) {
    const QColor chosen = chooser() ? chooser()(Color) : runDialog(Color, parent);
    if (!chosen.isValid()) return false;
    Color = chosen;
    return true;
}

void TColorDialog::setChooserForTesting(std::function<QColor(QColor initial)> c) {
    chooser() = std::move(c);
}

}  // namespace ui
