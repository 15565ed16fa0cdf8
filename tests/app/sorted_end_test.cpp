// The end of a sorted grid on a table with deleted records: the grid counts the rows there are, as it does
// unsorted, and its scroll bar runs over them, however the user goes to the end.
#include <QHeaderView>
#include <QScrollBar>
#include <functional>

#include "app/form_fixture.h"

namespace {

using formtest::FormTest;
using ui::TNavigateBtn;

constexpr int kRecords = 300;
constexpr int kDeleted = 6;

class SortedEndTest : public FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        writeYear();
    }
    void writeYear() {
        std::vector<formtest::Record> rs;
        for (int i = 0; i < kRecords; ++i)
            rs.push_back({{"GRNR", double(i + 1)},
                          {"MOR", double(100 + (i * 37) % 50)},
                          {"DATO", formtest::date(2001, 3, 1 + i % 28)}});
        const auto file = cwd() / "KESP01.DBF";
        formtest::writeTable(file, rs);
        std::filesystem::remove(cwd() / "KESP01.MDX");
        // Deleted records spread over the file, as the users leave them.
        auto dbf = db::DbfFile::open(file, db::OpenMode::Exclusive);
        for (uint32_t r = 20; r <= kRecords; r += kRecords / kDeleted) {
            std::vector<uint8_t> rec(dbf->record(r), dbf->record(r) + dbf->info().recordLength);
            rec[0] = '*';
            dbf->writeRecord(r, rec.data());
        }
    }
    // A click in the middle of a column's title: near its edges a press takes hold of the border.
    void titleClick(const char* field) {
        QHeaderView* h = form->DBGrid1->horizontalHeader();
        const int c = form->Table.FieldByName(field).Index();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2));
    }
};

TEST_F(SortedEndTest, TheEndOfASortedGridCountsTheRowsThereAre) {
    struct Case {
        const char* order;
        const char* how;
        std::function<void(TKespForm&)> toEnd;
    };
    const auto ctrlEnd = [](TKespForm& f) { QTest::keyClick(f.DBGrid1, Qt::Key_End, Qt::ControlModifier); };
    const auto last = [](TKespForm& f) { f.DBNavigator->BtnClick(TNavigateBtn::nbLast); };
    const std::vector<Case> cases = {{"MOR", "Ctrl+End", ctrlEnd},
                                     {"MOR", "the navigator's last", last},
                                     {"GRNR", "Ctrl+End", ctrlEnd},
                                     {"DATO", "the navigator's last", last}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order) + ", " + c.how);
        create();
        TKespForm& f = *form;
        titleClick(c.order);
        ASSERT_EQ(f.Table.IndexName(), c.order);
        f.DBGrid1->setFocus();
        c.toEnd(f);
        QApplication::processEvents();
        const int live = kRecords - kDeleted;
        EXPECT_EQ(f.DBGrid1->RowCount(), live);
        EXPECT_EQ(f.DBGrid1->Row(), live - 1);
        QScrollBar* s = f.DBGrid1->verticalScrollBar();
        EXPECT_EQ(s->maximum() - s->minimum() + s->pageStep(), live);
        EXPECT_EQ(s->value(), s->maximum());
        EXPECT_TRUE(messages.empty());
        form.reset();
    }
}

}  // namespace

namespace {

// The graph leaves the table at the end of the date order with the rows before counted; a record another
// program deletes meanwhile is no row once the graph is drawn again, which counts the rows anew. (Oppfrisk
// data alone leaves a row the window knew to go when the cursor comes to it.)
TEST_F(SortedEndTest, ARecordAnotherProgramDeletedIsNoRowOnceTheGraphIsDrawnAgain) {
    struct Case {
        const char* how;
        std::function<void(TKespForm&)> act;
    };
    const auto refresh = [](TKespForm& f) { f.DBNavigator->BtnClick(TNavigateBtn::nbRefresh); };
    const auto graphAgain = [](TKespForm& f) {
        for (int i = 0; i < 2; ++i) QTest::mouseClick(f.GrafKnapp, Qt::LeftButton, {}, QPoint(5, 5));
    };
    for (const Case& c :
         {Case{"the graph again", graphAgain}, Case{"the graph again, then Oppfrisk data", [&](TKespForm& f) {
                                                        graphAgain(f);
                                                        refresh(f);
                                                    }}}) {
        SCOPED_TRACE(c.how);
        writeYear();
        create();
        TKespForm& f = *form;
        QTest::mouseClick(f.GrafKnapp, Qt::LeftButton, {}, QPoint(5, 5));
        QApplication::processEvents();
        const int live = kRecords - kDeleted;
        ASSERT_EQ(f.DBGrid1->RowCount(), live);
        {
            // Another program, through its own table: a record in the middle of the date order.
            db::TTable other;
            db::TFloatField grnr{other, "GRNR"};
            other.setDatabaseName(cwd().string());
            other.setTableName("KESP01.DBF");
            other.Open();
            ASSERT_TRUE(other.MoveToRecNo(150));
            other.Delete();
        }
        c.act(f);
        QApplication::processEvents();
        EXPECT_EQ(f.DBGrid1->RowCount(), live - 1);
        QScrollBar* s = f.DBGrid1->verticalScrollBar();
        EXPECT_EQ(s->maximum() - s->minimum() + s->pageStep(), live - 1);
        EXPECT_TRUE(messages.empty()) << messages.front();
        form.reset();
    }
}

}  // namespace
