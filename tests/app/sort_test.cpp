// Clicking the grid's column titles in the real window: the order of that field's index, added to the
// table's production index when it is missing, under exclusive access only for that moment.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include "platform/db/check.h"
#include "platform/db/mdx_index.h"
#include "platform/ui/dbgrid_model.h"
#include "support/table_held_elsewhere.h"
#include "support/table_in_dir.h"
#include "tests/app/form_fixture.h"

namespace {

using namespace formtest;

class SortTest : public FormTest {
  protected:
    // 2001's table in the working directory: group numbers 1..6 with dates and females out of order.
    fs::path writeYear(const char* name = "KESP01.DBF") {
        const fs::path file = cwd() / name;
        writeTable(file, {{{"GRNR", 1.0}, {"MOR", 300.0}, {"DATO", date(2001, 3, 9)}},
                          {{"GRNR", 2.0}, {"MOR", 100.0}, {"DATO", date(2001, 3, 2)}},
                          {{"GRNR", 3.0}, {"MOR", 200.0}, {"DATO", date(2001, 3, 5)}},
                          {{"GRNR", 4.0}, {"MOR", 100.0}, {"DATO", date(2001, 3, 1)}},
                          {{"GRNR", 5.0}, {"MOR", 500.0}, {"DATO", date(2001, 3, 7)}},
                          {{"GRNR", 6.0}, {"MOR", 400.0}, {"DATO", date(2001, 3, 3)}}});
        return file;
    }
    // Adds tags the way another run of the program would have.
    static void addTags(const fs::path& file, const std::vector<std::string>& names) {
        db::TTable t;
        testsupport::nameFile(t, file);
        t.setExclusive(true);
        t.Open();
        for (const auto& n : names) t.AddIndex(n, n, {});
    }
    void clickTitle(const std::string& field) {
        TKespForm& f = *form;
        const int column = [&] {
            for (size_t i = 0; i < f.Table.Fields().size(); ++i)
                if (f.Table.Fields()[i]->FieldName() == field) return static_cast<int>(i);
            return -1;
        }();
        ASSERT_GE(column, 0) << field;
        QHeaderView* h = f.DBGrid1->horizontalHeader();
        f.DBGrid1->scrollTo(f.DBGrid1->model()->index(0, column));
        QApplication::processEvents();
        const int x = h->sectionViewportPosition(column) + h->sectionSize(column) / 2;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
        QApplication::processEvents();
    }
    // The group numbers of the grid's rows, top to bottom, as the grid shows them (scrolled to each).
    std::vector<std::string> gridGroups() {
        std::vector<std::string> out;
        ui::TDBGrid* g = form->DBGrid1;
        while (g->Model()->CanFetchMore()) g->Model()->FetchMore();
        for (int r = 0; r < g->RowCount(); ++r) {
            g->verticalScrollBar()->setValue(r);
            out.push_back(g->IndexOf(r, 0).data().toString().toStdString());
        }
        return out;
    }
    std::vector<std::string> tagsOnDisk(const fs::path& file) {
        auto dbf = db::DbfFile::open(file, db::OpenMode::ReadOnly);
        auto mdx = db::MdxIndex::pathFor(file);
        if (!mdx) return {};
        auto ix = db::MdxIndex::open(*mdx, *dbf, false);
        std::vector<std::string> out;
        for (size_t i = 0; i < ix->tagCount(); ++i) out.push_back(ix->tag(i).name);
        return out;
    }
};

const std::vector<std::string> kNatural = {"1", "2", "3", "4", "5", "6"};
const std::vector<std::string> kByDate = {"4", "2", "6", "3", "5", "1"};
const std::vector<std::string> kByFemale = {"2", "4", "3", "1", "6", "5"};

// The index is made over a reopening; the record the navigator is editing is posted first, not dropped.
TEST_F(SortTest, ATitleClickWithNoIndexYetWhileTheNavigatorEditsPostsTheEditFirst) {
    const fs::path file = writeYear();
    create();
    form->Table.MoveToRow(2);
    form->DBNavigator->BtnClick(ui::TNavigateBtn::nbEdit);
    ASSERT_EQ(form->Table.State(), db::TDataSetState::dsEdit);
    form->TableVOLUM.setAsFloat(777);
    clickTitle("MOR");
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(form->Table.State(), db::TDataSetState::dsBrowse);
    EXPECT_EQ(form->Table.IndexName(), "MOR");
    EXPECT_EQ(gridGroups(), kByFemale);
    EXPECT_EQ(formtest::column(file, "VOLUM")[2], db::Value(777.0));
    EXPECT_EQ(form->Table.CurrentRow(), std::optional<size_t>(0)) << "a new order starts at its first row";
}

TEST_F(SortTest, AnExistingIndexSwitchesAtOnceWithoutReopeningOrExclusiveAccess) {
    const fs::path file = writeYear();
    addTags(file, {"DATO"});
    create();
    OpenCounter opens(&form->DataSource);
    clickTitle("DATO");
    EXPECT_EQ(gridGroups(), kByDate);
    EXPECT_EQ(opens.opens, 0);
    EXPECT_FALSE(form->Table.Exclusive());
    EXPECT_EQ(form->Table.IndexName(), "DATO");
    // The same title again changes nothing: the current record stays.
    form->Table.MoveToRow(3);
    clickTitle("DATO");
    EXPECT_EQ(form->Table.CurrentRow(), std::optional<size_t>(3));
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(SortTest, AMissingIndexIsAddedAndFoundOnTheNextClickAndAfterARestart) {
    const fs::path file = writeYear();
    create();
    OpenCounter opens(&form->DataSource);
    clickTitle("MOR");
    EXPECT_EQ(gridGroups(), kByFemale);
    EXPECT_EQ(opens.opens, 2);  // exclusive for the change, shared again
    EXPECT_FALSE(form->Table.Exclusive());
    EXPECT_EQ(tagsOnDisk(file), std::vector<std::string>{"MOR"});
    EXPECT_TRUE(messages.empty()) << messages.front();

    clickTitle("DATO");
    EXPECT_EQ(gridGroups(), kByDate);
    clickTitle("MOR");  // found now: no reopening
    EXPECT_EQ(gridGroups(), kByFemale);
    EXPECT_EQ(opens.opens, 4);
    EXPECT_EQ(tagsOnDisk(file), (std::vector<std::string>{"MOR", "DATO"}));

    // After a restart the program opens the year in natural order, and both indexes are there.
    form.reset();
    create();
    EXPECT_EQ(gridGroups(), kNatural);
    OpenCounter again(&form->DataSource);
    clickTitle("MOR");
    EXPECT_EQ(gridGroups(), kByFemale);
    EXPECT_EQ(again.opens, 0);
    // New records are kept in every index.
    form->Table.Append();
    form->TableGRNR.setAsFloat(7);
    form->TableMOR.setAsFloat(150);
    form->TableDATO.setAsDateTime(rtl::EncodeDate(2001, 2, 1));
    form->Table.Post();
    EXPECT_EQ(gridGroups(), (std::vector<std::string>{"2", "4", "7", "3", "1", "6", "5"}));
    clickTitle("DATO");
    EXPECT_EQ(gridGroups().front(), "7");
    EXPECT_TRUE(db::checkTableFile(file).empty());
}

TEST_F(SortTest, AnotherUserHoldingTheTableGivesTheMessageAndLeavesTheGridAsItWas) {
    const fs::path file = writeYear();
    create();
    clickTitle("DATO");  // an order in force before
    form->Table.MoveToRow(2);
    const uint32_t recno = form->Table.RecNo();

    testsupport::TableHeldElsewhere other(file);
    ASSERT_TRUE(other.held());

    clickTitle("MOR");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(captions.front(), "Zadazuru");
    EXPECT_NE(messages.front().find("Indeksen MOR kunne ikke lages"), std::string::npos) << messages.front();
    EXPECT_NE(messages.front().find("i bruk av en annen bruker"), std::string::npos) << messages.front();
    // Open for shared use again, in the order it had, on the record it was on.
    EXPECT_TRUE(form->Table.Active());
    EXPECT_FALSE(form->Table.Exclusive());
    EXPECT_EQ(form->Table.IndexName(), "DATO");
    EXPECT_EQ(gridGroups(), kByDate);
    EXPECT_EQ(form->Table.RecNo(), recno);
    EXPECT_TRUE(tagsOnDisk(file) == std::vector<std::string>{"DATO"});

    const int status = other.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Once the other user has gone, the same click adds the index.
    clickTitle("MOR");
    EXPECT_EQ(gridGroups(), kByFemale);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(SortTest, AnIndexTheTableRefusesGivesWhyAndTheOrderStays) {
    writeYear();
    create();
    clickTitle("DATO");
    clickTitle("ALTVRAKET");  // a logical field: no index can be made over it
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages.front().find("Indeksen ALTVRAKET kunne ikke lages"), std::string::npos)
        << messages.front();
    EXPECT_FALSE(form->Table.Exclusive());
    EXPECT_TRUE(form->Table.Active());
    EXPECT_EQ(gridGroups(), kByDate);
}

TEST_F(SortTest, AYearChangeGivesNaturalOrderAndAClosedTableIgnoresTitleClicks) {
    const fs::path y01 = writeYear();
    writeYear("KESP02.DBF");
    create();
    clickTitle("DATO");
    EXPECT_EQ(gridGroups(), kByDate);
    chooseYear("2002");
    ASSERT_EQ(openFileName(), "KESP02.DBF");
    EXPECT_EQ(form->Table.IndexName(), "");
    EXPECT_EQ(gridGroups(), kNatural);
    EXPECT_TRUE(form->Table.IndexNames().empty());  // 2001's index is 2001's

    form->Table.Close();
    form->DBGrid1TitleClick(ui::TColumn{5, &form->TableMOR, "MOR"});
    EXPECT_FALSE(form->Table.Active());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(tagsOnDisk(cwd() / "KESP02.DBF").empty());
    EXPECT_EQ(tagsOnDisk(y01), std::vector<std::string>{"DATO"});
}

}  // namespace
