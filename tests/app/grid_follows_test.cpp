// The grid shows what the table holds after sequences of commands a user gives on the sample tables: rows,
// row count, scroll range and current record against a second, independent reading of the file.
#include <QTest>

#include "app/form_fixture.h"
#include "app/view_check.h"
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
