// Closing the table while a record is being edited or inserted keeps what the user typed: a year change,
// closing the window, destroying it.
#include "app/form_fixture.h"
#include "platform/rtl/errors.h"

namespace {

using formtest::FormTest;
using formtest::groups;
using formtest::writeTable;
using ui::TNavigateBtn;

class ClosingTest : public FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        writeTable(cwd() / "KESP01.DBF", groups(1, 3));
        writeTable(cwd() / "KESP02.DBF", groups(50, 1));
        create();
        // Count the record events on top of the form's own handlers.
        auto post = form->Table.BeforePost;
        form->Table.BeforePost = [this, post](db::TTable& t) {
            ++posts;
            if (refusePost) throw rtl::Exception("Posten kan ikke lagres nå.");
            post(t);
        };
        auto cancel = form->Table.BeforeCancel;
        form->Table.BeforeCancel = [this, cancel](db::TTable& t) {
            ++cancels;
            cancel(t);
        };
        ui::Application::setConfirmer([this](const std::string&) {
            ++questions;
            return true;
        });
    }
    void editVolume(double v) {
        form->DBNavigator->BtnClick(TNavigateBtn::nbEdit);
        form->TableVOLUM.setAsFloat(v);
    }
    std::vector<db::Value> volumes() const { return formtest::column(cwd() / "KESP01.DBF", "VOLUM"); }
    int posts = 0;
    int cancels = 0;
    int questions = 0;
    bool refusePost = false;
};

TEST_F(ClosingTest, AYearChangePostsTheRecordBeingEdited) {
    editVolume(777);
    chooseYear("2002");
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(openFileName(), "KESP02.DBF");
    EXPECT_EQ(volumes()[2], db::Value(777.0));
    EXPECT_TRUE(messages.empty());
}

TEST_F(ClosingTest, AYearChangeCancelsAnUntouchedNewRecord) {
    form->DBNavigator->BtnClick(TNavigateBtn::nbInsert);
    ASSERT_EQ(form->Table.State(), db::TDataSetState::dsInsert);
    chooseYear("2002");
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(volumes().size(), 3u);
    EXPECT_EQ(openFileName(), "KESP02.DBF");
}

TEST_F(ClosingTest, AFailedPostKeepsTheYearTheRecordAndTheWindow) {
    editVolume(777);
    refusePost = true;
    chooseYear("2002");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Posten kan ikke lagres nå.");
    EXPECT_EQ(captions[0], "Zadazuru");
    EXPECT_EQ(openFileName(), "KESP01.DBF");
    EXPECT_EQ(form->Table.State(), db::TDataSetState::dsEdit);
    EXPECT_EQ(form->TableVOLUM.AsFloat(), 777.0);
    EXPECT_EQ(form->AarCombo->currentText(), "2001") << "the list shows the open year again";

    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(form->Table.State(), db::TDataSetState::dsEdit);

    refusePost = false;
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(volumes()[2], db::Value(777.0));
    EXPECT_EQ(questions, 0) << "closing asks nothing";
}

TEST_F(ClosingTest, ClosingTheWindowPostsWhatIsStillTypedInACell) {
    ui::TDBGrid* g = form->DBGrid1;
    form->DBNavigator->BtnClick(TNavigateBtn::nbPrior);
    g->setCurrentIndex(g->IndexOf(1, form->TableVOLUM.Index()));
    ASSERT_TRUE(typeIntoCell(g, "4321")) << "the cell editor is open";
    EXPECT_TRUE(form->close());
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(volumes()[1], db::Value(4321.0));
    EXPECT_EQ(questions, 0);
}

TEST_F(ClosingTest, DestroyingTheWindowPostsAndClosesTheTable) {
    editVolume(5);
    form.reset();
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(volumes()[2], db::Value(5.0));
    EXPECT_EQ(KespForm, nullptr);
    // Closed: another program may now take the file exclusively.
    EXPECT_NO_THROW(db::DbfFile::open(cwd() / "KESP01.DBF", db::OpenMode::Exclusive));
}

TEST_F(ClosingTest, ClosingWhileBrowsingChangesNothing) {
    EXPECT_TRUE(form->close());
    EXPECT_EQ(posts + cancels, 0);
    EXPECT_TRUE(messages.empty());
}

}  // namespace
