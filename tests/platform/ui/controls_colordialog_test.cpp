// The colour dialog: confirmed colours are kept and are the start of the next choice; a cancel keeps them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <vector>

#include "platform/ui/colordialog.h"
#include "platform/ui/controls_print.h"

namespace {

// Execute() is tested first with a chooser function that returns prepared answers in place of the
// dialog, then with a real QColorDialog that a timer reads and closes. A confirmed choice returns
// true and ends up in Color; a cancel returns false, and Color stays the start of the next choice.
TEST(ColorDialog, ConfirmSetsTheColourAndCancelKeepsIt) {
    std::vector<QColor> initials;
    // The default-constructed QColor is invalid and plays the part of a cancel.
    std::vector<QColor> answers = {QColor(Qt::red), QColor(), QColor(Qt::green)};
    size_t next = 0;
    ui::TColorDialog::setChooserForTesting([&](QColor initial) {
        initials.push_back(initial);
        return answers.at(next++);
    });
    ui::TColorDialog dialog;
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Color, QColor(Qt::red));
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.Color, QColor(Qt::red));
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Color, QColor(Qt::green));
    // The chooser refers to this test's local variables, so it is removed before they go out of
    // scope.
    ui::TColorDialog::setChooserForTesting(nullptr);
    // Black is the start before any choice; red comes twice because the cancel in between kept it.
    EXPECT_EQ(initials, (std::vector<QColor>{Qt::black, Qt::red, Qt::red}));
}

// The real dialog, answered from a timer once it is up.
TEST(ColorDialog, RealDialogIsTitledFargeWithNorwegianButtons) {
    struct Seen {
        QString title, cancel;
    };
    auto answer = [](Seen* seen, QDialogButtonBox::StandardButton which) {
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [=] {
            auto* d = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            // Execute() blocks while the dialog is open, so the timer is started beforehand and
            // tries every 10 ms until the dialog is the active modal widget.
            if (!d) return;
            timer->stop();
            timer->deleteLater();
            seen->title = d->windowTitle();
            auto* box = d->findChild<QDialogButtonBox*>();
            seen->cancel = box->button(QDialogButtonBox::Cancel)->text();
            // The click closes the dialog, so the title and button text are read first.
            box->button(which)->click();
        });
        timer->start(10);
    };
    ui::TColorDialog dialog;
    dialog.Color = QColor(10, 20, 30);
    Seen seen;
    answer(&seen, QDialogButtonBox::Cancel);
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(seen.title, "Farge");
    EXPECT_EQ(seen.cancel, "Avbryt");
    answer(&seen, QDialogButtonBox::Ok);
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Color, QColor(10, 20, 30));
}

}  // namespace
