// The grid shows what the table holds after sequences of commands a user gives on the sample tables: rows,
// row count, scroll range and current record against a second, independent reading of the file.
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "app/form_fixture.h"
#include "app/view_check.h"
#include "support/qt_warnings.h"
#include "tools/run_tool.h"

namespace {

class GridFollowsTest : public formtest::FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        const auto r = toolrun::run(KESP_SAMPLE_TOOL, {cwd().string()}, cwd());
        ASSERT_EQ(r.status, 0) << r.err;
        create();
        ASSERT_TRUE(form->Table.Active());
    }
    void click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
        QApplication::processEvents();
    }
};

TEST_F(GridFollowsTest, FilterSequencesShowEveryRowAtOnce) {
    using Button = ui::TSpeedButton* TKespForm::*;
    struct Sequence {
        const char* name;
        std::vector<Button> buttons;
    };
    const std::vector<Sequence> sequences = {
        {"vraket, alle, mor", {&TKespForm::SpeedButton4, &TKespForm::AlleKnapp, &TKespForm::MorKnapp}},
        {"levert, alle, vraket", {&TKespForm::SpeedButton3, &TKespForm::AlleKnapp, &TKespForm::SpeedButton4}},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        // A fresh start for each: the window on a fresh copy of the sample tables.
        form.reset();
        const auto r = toolrun::run(KESP_SAMPLE_TOOL, {cwd().string()}, cwd());
        ASSERT_EQ(r.status, 0) << r.err;
        create();
        for (Button b : s.buttons) {
            ui::TSpeedButton* button = (*form).*b;
            click(button);
            EXPECT_EQ(viewcheck::check(*form), "") << "after \"" << button->Caption().toStdString() << '"';
        }
        EXPECT_GT(viewcheck::independentRows(*form).size(), 1u) << "the sequence shows more than one row";
    }
}

}  // namespace

namespace {

TEST_F(GridFollowsTest, AReturnWhileTheErrorBoxOfARefusedCellIsOpenCommitsTheEditorOnce) {
    testsupport::QtWarnings qt;
    ui::Application::setErrorReporter(nullptr);
    TKespForm& f = *form;
    ui::TDBGrid* g = f.DBGrid1;
    g->setFocus();
    g->setCurrentIndex(g->IndexOf(g->Row(), f.TableVOLUM.Index()));
    QWidget* editor = typeIntoCell(g, "abc");
    ASSERT_TRUE(editor);
    int boxes = 0;
    // The first box that opens gets a stray Return sent to the window; each box its own Return.
    QTimer boxWatch;
    boxWatch.setInterval(10);
    QObject::connect(&boxWatch, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        ++boxes;
        if (boxes == 1) {
            // To the window, the grid and the cell editor: wherever it lands, the entry is taken once.
            QTest::keyClick(form.get(), Qt::Key_Return);
            QTest::keyClick(g, Qt::Key_Return);
            for (QLineEdit* e : g->findChildren<QLineEdit*>())
                if (e->isVisible()) QTest::keyClick(e, Qt::Key_Return);
        }
        QTest::keyClick(box, Qt::Key_Return);
    });
    boxWatch.start();
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    boxWatch.stop();
    ui::Application::setErrorReporter([this](const std::string& caption, const std::string& message) {
        captions.push_back(caption);
        messages.push_back(message);
    });
    EXPECT_TRUE(qt.lines().empty()) << qt.summary();
    EXPECT_LE(boxes, 2) << "one box for the refusal, at most one for the stray Return";
    EXPECT_EQ(f.Table.State(), db::TDataSetState::dsEdit);
}

}  // namespace
