// The data-aware grid over a real table: columns from the fields, the width rule, formatted cells, lazy
// rows, the current row both ways, in-cell editing, and the grid's own commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/dbffile.h"
#include "platform/db/fileops.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbgrid_model.h"
#include "support/fileops_override.h"
#include "tests/platform/db/file_process.h"
#include "tests/platform/ui/dbgrid_fixture.h"

namespace {

using db::TDataSetState;
using gridtest::Dialogs;
using gridtest::GridTable;
using ui::DBGridModel;
using ui::TDBGrid;

class GridTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QFont f("Arial");
        f.setPixelSize(13);
        grid.setFont(f);
        QFont title("Arial");
        title.setPixelSize(12);
        title.setBold(true);
        grid.setTitleFont(title, QColor(128, 0, 0));
        form.resize(720, 340);
        grid.setGeometry(0, 0, 700, 300);
        other.setGeometry(0, 310, 100, 22);
    }
    void open(int rows) {
        t.open(gridtest::sampleRows(rows));
        show();
    }
    void show() {
        grid.setDataSource(&t.source);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        grid.setFocus();
        QCoreApplication::processEvents();
    }
    void doubleClick(int row, int col) {
        const QRect r = grid.visualRect(grid.IndexOf(row, col));
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, r.center());
        QCoreApplication::processEvents();
    }
    QString cell(int row, int col) const { return grid.IndexOf(row, col).data().toString(); }
    int current() const { return grid.Row(); }
    void click(int row, int col) {
        const QRect r = grid.visualRect(grid.IndexOf(row, col));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, r.center());
        QCoreApplication::processEvents();
    }
    // Keys go where the focus is: the grid, or its cell editor once one is open.
    static void key(Qt::Key k, Qt::KeyboardModifiers m = {}) {
        QTest::keyClick(QApplication::focusWidget(), k, m);
        QCoreApplication::processEvents();
    }
    static void type(const char* s) {
        for (const char* c = s; *c; ++c) QTest::keyClick(QApplication::focusWidget(), *c);
        QCoreApplication::processEvents();
    }
    QLineEdit* editor() const { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }

    Dialogs dialogs;
    GridTable t;
    // The grid sits in a window with one other control to take the focus from it.
    QWidget form;
    TDBGrid grid{&form};
    QLineEdit other{&form};
};

TEST_F(GridTest, ColumnsAreTheFieldsInOrderTitledByTheirLabels) {
    open(3);
    const QStringList expected = {"gruppe", "volum",  "befrukting", "dato",
                                  "TID",    "vraket", "ENHET",      "mottaker"};
    ASSERT_EQ(grid.model()->columnCount(), expected.size());
    for (int c = 0; c < expected.size(); ++c)
        EXPECT_EQ(grid.model()->headerData(c, Qt::Horizontal).toString(), expected[c]) << c;
    const QFont title = grid.model()->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>();
    EXPECT_TRUE(title.bold());
    EXPECT_EQ(title.pixelSize(), 12);
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
              QColor(128, 0, 0));
    // The grid has no hint: neither its titles nor its indicator show a tooltip.
    EXPECT_FALSE(grid.model()->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    EXPECT_FALSE(grid.model()->headerData(0, Qt::Vertical, Qt::ToolTipRole).isValid());
}

TEST_F(GridTest, ClosedTableKeepsTheColumnsAndShowsNoRows) {
    open(3);
    t.table.Close();
    EXPECT_EQ(grid.model()->columnCount(), 8);
    EXPECT_EQ(grid.RowCount(), 0);
    EXPECT_FALSE(grid.currentIndex().isValid());
    t.table.Open();
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(current(), 0);
}

TEST_F(GridTest, WidthIsDisplayWidthInDigitsButNeverNarrowerThanTheTitle) {
    open(3);
    const int digit = QFontMetrics(grid.font()).horizontalAdvance('0');
    QFontMetrics titleMetrics(grid.TitleFont());
    auto titleWidth = [&](int c) {
        return titleMetrics.horizontalAdvance(grid.model()->headerData(c, Qt::Horizontal).toString());
    };
    for (int c = 0; c < grid.model()->columnCount(); ++c)
        EXPECT_EQ(grid.columnWidth(c), grid.ColumnWidthFor(c));
    // "befrukting" in bold is wider than eight digits: the title decides, with room to spare for the
    // header's margins.
    ASSERT_GT(titleWidth(2), 8 * digit);
    EXPECT_GE(grid.columnWidth(2), titleWidth(2) + 4);
    EXPECT_LE(grid.columnWidth(2), titleWidth(2) + 16);
    // "mottaker" is narrow beside thirty digits: the digits decide.
    ASSERT_LT(titleWidth(7), 30 * digit);
    EXPECT_GE(grid.columnWidth(7), 30 * digit);
    EXPECT_LE(grid.columnWidth(7), 30 * digit + 12);
    // A wider grid font widens the digit columns.
    QFont big = grid.font();
    big.setPixelSize(20);
    grid.setFont(big);
    EXPECT_GE(grid.columnWidth(7), 30 * QFontMetrics(big).horizontalAdvance('0'));
    EXPECT_EQ(grid.columnWidth(7), grid.ColumnWidthFor(7));
}

TEST_F(GridTest, CellsShowTheFieldsDisplayFormsAndAlignments) {
    open(3);
    struct Case {
        int row, col;
        const char* text;
    } cases[] = {
        {0, 0, "1"},  {0, 1, "1 234"}, {0, 2, "85,5%"},   {0, 3, "14.02.01"}, {0, 4, "08:15"},
        {0, 5, "Ja"}, {0, 6, "7"},     {0, 7, "Bodø"},    {1, 1, "12 346"},   {1, 2, "100%"},
        {1, 3, ""},   {1, 5, "Nei"},   {1, 6, ""},        {2, 1, ""},         {2, 2, ""},
        {2, 5, ""},   {2, 6, "-3"},    {2, 7, "Ålesund"}, {2, 3, "31.12.01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cell(c.row, c.col), QString::fromUtf8(c.text)) << c.row << "," << c.col;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter, left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment align[] = {right, right, right, left, left, left, right, left};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(grid.model()->index(0, c).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), align[c])
            << c;
    // The editor starts from the edit form: the number without grouping or percent sign.
    EXPECT_EQ(grid.model()->index(0, 2).data(Qt::EditRole).toString(), "85,5");
}

TEST_F(GridTest, LargeTableShowsItsFirstScreenWithoutLearningEveryRow) {
    gridtest::writeLargeTable(t.file(), 50000);
    t.table.Open();
    grid.setDataSource(&t.source);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();
    const int shown = grid.RowCount();
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 5000);
    EXPECT_LT(t.table.RowsKnown(), 5000u);
    EXPECT_EQ(cell(0, 0), "1");
    // Scrolling to the end of what is known learns another chunk, not the rest.
    ASSERT_TRUE(grid.Model()->CanFetchMore());
    grid.Model()->FetchMore();
    EXPECT_GT(grid.RowCount(), shown);
    EXPECT_LT(grid.RowCount(), 5000);
    // Ctrl+End goes to the real last record.
    grid.setFocus();
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid.RowCount(), 50000);
    EXPECT_EQ(current(), 49999);
    EXPECT_EQ(t.GRNR.AsInteger(), 50000 % 10000);
}

// Reads past the rows known so far fail once gone is set, as when the network drive under the table goes
// away.
class FailingReads : public testsupport::FileOpsOverride {
  public:
    explicit FailingReads(uint64_t from) : from_(from) {}
    bool gone = false;
    ssize_t pread(int fd, void* buf, size_t len, uint64_t offset) override {
        if (gone && offset >= from_) {
            ++failed;
            errno = EIO;
            return -1;
        }
        return db::FileOps::pread(fd, buf, len, offset);
    }
    int failed = 0;

  private:
    uint64_t from_;
};

TEST_F(GridTest, ReadErrorPastTheKnownRowsIsShownOnceAndTheGridStopsAsking) {
    gridtest::writeLargeTable(t.file(), 20000);
    FailingReads drive(64 * 1024);
    // The table goes before the calls it was opened with.
    const struct CloseFirst {
        db::TTable& table;
        ~CloseFirst() { table.Close(); }
    } closeFirst{t.table};
    t.table.setOptions(drive.options());
    t.table.Open();
    grid.setDataSource(&t.source);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();
    const int known = grid.RowCount();
    ASSERT_TRUE(grid.Model()->CanFetchMore());
    {
        // The first rows are read already; the drive goes before the rest.
        drive.gone = true;
        // The user drags the scroll bar to the end, again and again.
        for (int i = 0; i < 20; ++i) {
            grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
        }
        EXPECT_GT(drive.failed, 0);
        EXPECT_EQ(dialogs.errors.size(), 1u) << "the message is shown once";
        EXPECT_FALSE(grid.Model()->CanFetchMore()) << "the grid keeps asking";
        EXPECT_GE(grid.RowCount(), known);
        const int failed = drive.failed;
        grid.verticalScrollBar()->setValue(0);
        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        EXPECT_EQ(drive.failed, failed);
    }
}

// The view's rows are a screenful of the table's, wherever it shows them: a large table costs the view
// no more than a small one.
TEST_F(GridTest, TheViewHoldsAScreenOfRowsWhereverItIsInALargeTable) {
    gridtest::writeLargeTable(t.file(), 50000);
    t.table.Open();
    show();
    const int screen = grid.viewport()->height() / grid.rowHeight(0) + 1;
    auto holdsAScreen = [&] {
        EXPECT_LE(grid.model()->rowCount(), screen);
        EXPECT_EQ(grid.verticalHeader()->count(), grid.model()->rowCount());
    };
    holdsAScreen();
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid.RowCount(), 50000);
    EXPECT_EQ(current(), 49999);
    EXPECT_TRUE(grid.viewport()->rect().contains(grid.visualRect(grid.currentIndex())));
    EXPECT_EQ(cell(49998, 0), "9999");
    EXPECT_EQ(grid.verticalScrollBar()->value(), grid.verticalScrollBar()->maximum());
    EXPECT_EQ(grid.verticalScrollBar()->value(), grid.TopRow());
    holdsAScreen();
    // Page up and down move by the rows the viewport spans, and show the row reached.
    key(Qt::Key_PageUp);
    const int page = 49999 - current();
    EXPECT_GE(page, grid.viewport()->height() / grid.rowHeight(0));
    EXPECT_EQ(*t.table.CurrentRow(), static_cast<size_t>(current()));
    EXPECT_TRUE(grid.viewport()->rect().contains(grid.visualRect(grid.currentIndex())));
    key(Qt::Key_PageUp);
    EXPECT_EQ(current(), 49999 - 2 * page);
    key(Qt::Key_PageDown);
    key(Qt::Key_PageDown);
    EXPECT_EQ(current(), 49999);
    // The scroll bar runs over the table's rows: dragged to the middle, the view shows the rows there.
    grid.verticalScrollBar()->setValue(25000);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.TopRow(), 25000);
    EXPECT_EQ(cell(25000, 0), "5001");
    holdsAScreen();
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(grid.TopRow(), 0);
    EXPECT_EQ(cell(0, 0), "1");
}

TEST_F(GridTest, ScrollingLeavesTheCurrentRecordWhereItIsUntilAKeyBringsItBack) {
    gridtest::writeLargeTable(t.file(), 300);
    t.table.Open();
    t.table.RecordCount();  // every row known, so that the wheel can go far
    show();
    auto wheel = [&](int notches) {
        const QPointF at = grid.viewport()->rect().center();
        QWheelEvent e(at, grid.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid.viewport(), &e);
        QCoreApplication::processEvents();
    };
    auto indicators = [&] {
        int marked = 0;
        for (int r = 0; r < grid.model()->rowCount(); ++r)
            marked += grid.model()->headerData(r, Qt::Vertical, DBGridModel::IndicatorRole).toInt() !=
                      DBGridModel::None;
        return marked;
    };
    ASSERT_EQ(indicators(), 1);
    wheel(10);
    EXPECT_GT(grid.TopRow(), 10);
    EXPECT_EQ(*t.table.CurrentRow(), 0u) << "the wheel moved the record";
    EXPECT_EQ(current(), 0);
    EXPECT_FALSE(grid.currentIndex().isValid()) << "a cell shown as current on another record";
    EXPECT_EQ(indicators(), 0);
    EXPECT_EQ(cell(grid.TopRow(), 0), QString::number(grid.TopRow() + 1));
    // A click on a row shown there makes it current; scrolled back up, row 0 is no longer marked.
    const int clicked = grid.TopRow() + 2;
    click(clicked, 0);
    EXPECT_EQ(*t.table.CurrentRow(), static_cast<size_t>(clicked));
    EXPECT_EQ(indicators(), 1);
    wheel(-20);
    EXPECT_EQ(grid.TopRow(), 0);
    EXPECT_EQ(indicators(), 0);
    // A key acts on the current record, which comes back into view.
    key(Qt::Key_Down);
    EXPECT_EQ(*t.table.CurrentRow(), static_cast<size_t>(clicked + 1));
    EXPECT_EQ(current(), clicked + 1);
    ASSERT_TRUE(grid.currentIndex().isValid());
    EXPECT_TRUE(grid.viewport()->rect().contains(grid.visualRect(grid.currentIndex())));
    EXPECT_EQ(indicators(), 1);
    // The current row stays in view when the grid shrinks below it.
    grid.setGeometry(0, 0, 700, 80);
    QCoreApplication::processEvents();
    ASSERT_TRUE(grid.currentIndex().isValid());
    EXPECT_TRUE(grid.viewport()->rect().contains(grid.visualRect(grid.currentIndex())));
    EXPECT_EQ(cell(clicked + 1, 0), QString::number(clicked + 2));
}

// An editor on a row that scrolls out of sight would be dropped: what was typed goes into the record
// first, and an entry that is refused keeps the view where it is.
TEST_F(GridTest, ScrollingAnOpenCellOutOfSightTakesItsTextFirst) {
    gridtest::writeLargeTable(t.file(), 300);
    t.table.Open();
    show();
    t.table.RecordCount();
    QScrollBar* bar = grid.verticalScrollBar();
    click(1, 1);
    type("2500");
    ASSERT_NE(editor(), nullptr);
    // Scrolled while its row stays in sight, the editor stays open on its record.
    for (int top : {1, 0}) {
        bar->setValue(top);
        QCoreApplication::processEvents();
        ASSERT_NE(editor(), nullptr) << top;
        EXPECT_EQ(editor()->text(), "2500");
        EXPECT_EQ(editor()->geometry().center().y(), grid.visualRect(grid.IndexOf(1, 1)).center().y());
    }
    bar->setValue(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.TopRow(), 100);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(t.table.State(), TDataSetState::dsEdit);
    EXPECT_DOUBLE_EQ(t.VOLUM.AsFloat(), 2500);
    EXPECT_TRUE(dialogs.errors.empty());
    // A date that does not exist is refused: the view stays on the cell, open for retyping.
    bar->setValue(0);
    QCoreApplication::processEvents();
    click(0, 3);
    type("31.02.01");
    ASSERT_NE(editor(), nullptr);
    bar->setValue(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(grid.TopRow(), 0);
    EXPECT_EQ(bar->value(), 0);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), "31.02.01");
}

TEST_F(GridTest, CurrentRowFollowsTheTableAndTheUsersMovesMoveTheTable) {
    open(5);
    EXPECT_EQ(current(), 0);
    t.table.Last();
    EXPECT_EQ(current(), 4);
    t.table.First();
    EXPECT_EQ(current(), 0);
    click(3, 1);
    EXPECT_EQ(*t.table.CurrentRow(), 3u);
    EXPECT_EQ(t.GRNR.AsInteger(), 4);
    key(Qt::Key_Up);
    EXPECT_EQ(*t.table.CurrentRow(), 2u);
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(*t.table.CurrentRow(), 0u);
    EXPECT_EQ(current(), 0);
    // A click on the indicator column picks the row as well.
    QHeaderView* v = grid.verticalHeader();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(5, v->sectionViewportPosition(4) + 4));
    EXPECT_EQ(*t.table.CurrentRow(), 4u);
    EXPECT_EQ(current(), 4);
    // The program setting the grid's cell moves the table too.
    grid.setCurrentIndex(grid.IndexOf(2, 4));
    EXPECT_EQ(*t.table.CurrentRow(), 2u);
    t.table.First();
    // While controls are disabled the grid stays; it catches up when they are enabled.
    t.table.DisableControls();
    t.table.Last();
    EXPECT_EQ(current(), 0);
    t.table.EnableControls();
    EXPECT_EQ(current(), 4);
}

TEST_F(GridTest, RowsAnotherProgramCutAwayLeaveTheGridWithTheCursorOnTheNearestRow) {
    open(6);
    click(4, 1);
    ASSERT_EQ(t.GRNR.AsInteger(), 5);
    // Another program cuts the table to its first three records (a smaller backup copied back, a pack).
    const uint32_t recordLength = db::DbfFile::open(t.file(), db::OpenMode::ReadOnly)->info().recordLength;
    ASSERT_EQ(fileprocess::run([&] {
                  const auto size = std::filesystem::file_size(t.file());
                  std::filesystem::resize_file(t.file(), size - 1 - 3 * recordLength);
                  return 0;
              }),
              0);
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(cell(2, 0), "3");
    EXPECT_EQ(t.table.RecNo(), 3u);
    key(Qt::Key_Up);
    EXPECT_EQ(t.GRNR.AsInteger(), 2);
    EXPECT_EQ(current(), 1);
}

TEST_F(GridTest, IndicatorMarksTheCurrentRowAndItsState) {
    open(3);
    auto ind = [&](int row) {
        return grid.model()->headerData(row, Qt::Vertical, DBGridModel::IndicatorRole).toInt();
    };
    EXPECT_EQ(ind(0), DBGridModel::Current);
    EXPECT_EQ(ind(1), DBGridModel::None);
    t.table.Next();
    t.table.Edit();
    EXPECT_EQ(ind(0), DBGridModel::None);
    EXPECT_EQ(ind(1), DBGridModel::Editing);
    // The marker is painted in the current row's section and nowhere else.
    QHeaderView* v = grid.verticalHeader();
    const QImage shot = v->grab().toImage();
    auto dark = [&](int row) {
        int n = 0;
        const QRect r(0, v->sectionViewportPosition(row) + 2, v->width() - 1, v->sectionSize(row) - 4);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += shot.pixelColor(x, y).lightness() < 80;
        return n;
    };
    EXPECT_GT(dark(1), 4);
    EXPECT_EQ(dark(0), 0);
    EXPECT_EQ(dark(2), 0);
    t.table.Cancel();
    t.table.Insert();
    EXPECT_EQ(ind(1), DBGridModel::Inserting);
    EXPECT_EQ(grid.verticalHeader()->width(), 12);
}

TEST_F(GridTest, TypingIntoACellEditsTheRecordThroughTheFieldsText) {
    open(3);
    click(1, 1);
    type("2500");
    ASSERT_NE(editor(), nullptr);
    // The first key puts the record into editing; the value is written when the cell is left.
    EXPECT_EQ(t.table.State(), TDataSetState::dsEdit);
    EXPECT_EQ(editor()->text(), "2500");
    EXPECT_DOUBLE_EQ(t.VOLUM.AsFloat(), 12345.6);
    key(Qt::Key_Return);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(t.table.State(), TDataSetState::dsEdit);
    EXPECT_DOUBLE_EQ(t.VOLUM.AsFloat(), 2500);
    EXPECT_EQ(cell(1, 1), "2 500");
    // Moving off the row posts it.
    key(Qt::Key_Down);
    EXPECT_EQ(t.table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(t.beforePost, 1);
    t.table.MoveToRow(1);
    EXPECT_DOUBLE_EQ(t.VOLUM.AsFloat(), 2500);
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(GridTest, CellOpenedAndLeftUnchangedIsNotWrittenInAnyState) {
    auto rows = gridtest::sampleRows(3);
    // Outside the two-digit year window: its text read back would name another century.
    rows[0].dato = gridtest::day(1940, 5, 1);
    t.open(rows);
    show();
    struct Case {
        const char* name;
        int col;
        void (*start)(db::TTable&);
    } cases[] = {
        {"editing, date", 3, [](db::TTable& tb) { tb.Edit(); }},
        {"editing, number", 1, [](db::TTable& tb) { tb.Edit(); }},
        {"editing, text", 7, [](db::TTable& tb) { tb.Edit(); }},
        {"new record, empty number", 0, [](db::TTable& tb) { tb.Insert(); }},
        {"new record, empty text", 7, [](db::TTable& tb) { tb.Insert(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        click(0, c.col);
        c.start(t.table);
        const QString before = cell(0, c.col);
        const rtl::TDateTime date = t.DATO.AsDateTime();
        key(Qt::Key_F2);
        ASSERT_NE(editor(), nullptr);
        key(Qt::Key_Return);
        EXPECT_EQ(editor(), nullptr);
        EXPECT_FALSE(t.table.Modified());
        EXPECT_EQ(cell(0, c.col), before);
        EXPECT_EQ(t.DATO.AsDateTime(), date);
        t.table.Cancel();
    }
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(GridTest, ReadOnlyTableSaysWhyAtEachAttemptToChangeIt) {
    t.openReadOnly(gridtest::sampleRows(3));
    show();
    ASSERT_FALSE(t.table.CanModify());
    std::string reason;
    try {
        t.table.Edit();
    } catch (const std::exception& e) {
        reason = e.what();
    }
    ASSERT_NE(reason.find("KESPT.MDX"), std::string::npos) << reason;
    struct Case {
        const char* name;
        std::function<void()> attempt;
    } cases[] = {
        {"typing", [] { type("5"); }},
        {"F2", [] { key(Qt::Key_F2); }},
        {"Enter", [] { key(Qt::Key_Return); }},
        {"double-click", [this] { doubleClick(1, 1); }},
        {"Insert", [] { key(Qt::Key_Insert); }},
        {"Down on the last row",
         [this] {
             t.table.Last();
             key(Qt::Key_Down);
         }},
        {"Ctrl+Delete", [] { key(Qt::Key_Delete, Qt::ControlModifier); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        click(1, 1);
        dialogs.errors.clear();
        c.attempt();
        EXPECT_EQ(dialogs.errors, std::vector<std::string>{reason});
        EXPECT_EQ(editor(), nullptr);
        EXPECT_EQ(t.table.State(), TDataSetState::dsBrowse);
        EXPECT_EQ(grid.RowCount(), 3);
    }
    // Nothing is asked before the refusal, and moving about is no attempt.
    EXPECT_TRUE(dialogs.questions.empty());
    dialogs.errors.clear();
    click(0, 0);
    click(0, 0);
    key(Qt::Key_Down);
    key(Qt::Key_Up);
    EXPECT_EQ(*t.table.CurrentRow(), 0u);
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(GridTest, ClickOnTheCurrentCellOpensItsEditorOnceTheGridHasTheFocus) {
    open(3);
    other.setFocus();
    click(0, 0);
    EXPECT_EQ(QApplication::focusWidget(), &grid);
    click(0, 0);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), "1");
    // Typing straight after the click goes into the cell.
    type("7");
    key(Qt::Key_Return);
    EXPECT_EQ(t.GRNR.AsInteger(), 7);
}

TEST_F(GridTest, TabMovesBetweenCellsAndOnToTheNextRow) {
    open(3);
    click(0, 6);
    key(Qt::Key_Tab);
    EXPECT_EQ(grid.currentIndex().column(), 7);
    EXPECT_EQ(*t.table.CurrentRow(), 0u);
    key(Qt::Key_Tab);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.currentIndex().column(), 0);
    EXPECT_EQ(*t.table.CurrentRow(), 1u);
    key(Qt::Key_Backtab);
    EXPECT_EQ(*t.table.CurrentRow(), 0u);
    EXPECT_EQ(grid.currentIndex().column(), 7);
}

TEST_F(GridTest, RefusedEntryShowsItsMessageAndTheRecordStaysInEditing) {
    open(3);
    struct Case {
        int col;
        const char* typed;
    } cases[] = {{0, "abc"}, {3, "31.02.01"}, {5, "kanskje"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        dialogs.errors.clear();
        click(0, c.col);
        const QString before = cell(0, c.col);
        type(c.typed);
        key(Qt::Key_Return);
        ASSERT_EQ(dialogs.errors.size(), 1u);
        EXPECT_EQ(t.table.State(), TDataSetState::dsEdit);
        EXPECT_EQ(cell(0, c.col), before);
        // The user can retype at once, or leave with Esc and Esc.
        ASSERT_NE(editor(), nullptr);
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
        EXPECT_EQ(t.table.State(), TDataSetState::dsBrowse);
        EXPECT_EQ(editor(), nullptr);
    }
    // A refused entry also holds the row: the click that took the focus from the cell does not move.
    click(0, 0);
    type("x1");
    dialogs.errors.clear();
    click(2, 0);
    EXPECT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(*t.table.CurrentRow(), 0u);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), "x1") << "what was typed stays, selected, to be put right";
    EXPECT_EQ(editor()->selectedText(), "x1");
    type("42");
    key(Qt::Key_Return);
    EXPECT_EQ(t.GRNR.AsInteger(), 42);
    EXPECT_EQ(dialogs.errors.size(), 1u);
}

TEST_F(GridTest, CtrlDeleteAsksAndDeletesOnlyWhenConfirmed) {
    open(3);
    click(1, 0);
    dialogs.answer = false;
    key(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(dialogs.questions, std::vector<std::string>{"Slette posten?"});
    EXPECT_EQ(grid.RowCount(), 3);
    dialogs.answer = true;
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(dialogs.questions.size(), 2u);
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(cell(1, 0), "3");
    EXPECT_EQ(t.GRNR.AsInteger(), 3);
    // From an open cell editor as well: what was typed goes with the record.
    type("55");
    ASSERT_NE(editor(), nullptr);
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(dialogs.questions.size(), 3u);
    EXPECT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(t.table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(t.GRNR.AsInteger(), 1);
    EXPECT_EQ(t.beforePost, 0);
}

TEST_F(GridTest, InsertEscAndDownOnTheLastRow) {
    open(3);
    click(1, 0);
    key(Qt::Key_Insert);
    EXPECT_EQ(t.table.State(), TDataSetState::dsInsert);
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(cell(1, 0), "");
    key(Qt::Key_Escape);
    EXPECT_EQ(t.table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(t.beforeCancel, 1);
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(current(), 1);
    click(2, 0);
    key(Qt::Key_Down);
    EXPECT_EQ(t.table.State(), TDataSetState::dsInsert);
    EXPECT_EQ(current(), 3);
    // A second Down on the untouched new record adds no other.
    key(Qt::Key_Down);
    EXPECT_EQ(grid.RowCount(), 4);
}

// An empty table has no row to type into: typing starts a new record with what was typed in its first
// cell, and Down starts one as past the last row; Ctrl, Alt and the like start nothing.
TEST_F(GridTest, TypingOrDownInAnEmptyTableStartsANewRecord) {
    for (const char* how : {"typing", "Down", "Ctrl+letter"}) {
        SCOPED_TRACE(how);
        GridTable fresh;
        fresh.open({});
        grid.setDataSource(&fresh.source);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        grid.setFocus();
        QCoreApplication::processEvents();
        ASSERT_EQ(grid.RowCount(), 0);
        const std::string h = how;
        if (h == "typing") {
            type("47");
            ASSERT_NE(editor(), nullptr);
            EXPECT_EQ(editor()->text(), "47");
            EXPECT_EQ(fresh.table.State(), TDataSetState::dsInsert);
            key(Qt::Key_Return);
            EXPECT_EQ(fresh.GRNR.AsInteger(), 47);
            fresh.table.Post();
            EXPECT_EQ(fresh.table.State(), TDataSetState::dsBrowse);
            EXPECT_EQ(fresh.beforePost, 1);
            EXPECT_EQ(fresh.table.RecordCount(), 1);
        } else if (h == "Down") {
            key(Qt::Key_Down);
            EXPECT_EQ(fresh.table.State(), TDataSetState::dsInsert);
            EXPECT_EQ(grid.RowCount(), 1);
            EXPECT_EQ(current(), 0);
            key(Qt::Key_Escape);
            EXPECT_EQ(grid.RowCount(), 0);
        } else {
            key(Qt::Key_A, Qt::ControlModifier);
            EXPECT_EQ(fresh.table.State(), TDataSetState::dsBrowse);
            EXPECT_EQ(grid.RowCount(), 0);
        }
        grid.setDataSource(nullptr);
    }
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(GridTest, ClickOnAnotherRowWhileInsertingReachesTheRecordClicked) {
    open(4);
    click(1, 0);
    key(Qt::Key_Insert);
    ASSERT_EQ(cell(3, 0), "3");
    // The untouched new record is cancelled, so the rows below it move up; the record clicked is current.
    click(3, 0);
    EXPECT_EQ(t.beforeCancel, 1);
    EXPECT_EQ(t.table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(t.GRNR.AsInteger(), 3);
    EXPECT_EQ(current(), 2);
    // A changed one is posted and goes to the end of the rows.
    key(Qt::Key_Insert);
    type("9");
    click(0, 0);
    EXPECT_EQ(t.beforePost, 1);
    EXPECT_EQ(t.GRNR.AsInteger(), 1);
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(cell(4, 0), "9");
}

TEST_F(GridTest, LeavingTheGridCancelsAnUntouchedNewRecordOnly) {
    open(3);
    click(1, 0);
    key(Qt::Key_Insert);
    other.setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(t.table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(t.beforeCancel, 1);
    EXPECT_EQ(grid.RowCount(), 3);

    grid.setFocus();
    key(Qt::Key_Insert);
    type("77");
    key(Qt::Key_Return);
    other.setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(t.table.State(), TDataSetState::dsInsert);
    EXPECT_EQ(t.beforeCancel, 1);
    EXPECT_EQ(t.GRNR.AsInteger(), 77);

    // Typed but not yet committed: leaving commits the cell, so the record is changed and stays.
    t.table.Cancel();
    grid.setFocus();
    key(Qt::Key_Insert);
    type("78");
    other.setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(t.table.State(), TDataSetState::dsInsert);
    EXPECT_EQ(t.GRNR.AsInteger(), 78);
}

TEST_F(GridTest, TitleClickRaisesOnTitleClickWithThatColumn) {
    open(3);
    std::vector<ui::TColumn> clicked;
    grid.OnTitleClick = [&](const ui::TColumn& c) { clicked.push_back(c); };
    QHeaderView* h = grid.horizontalHeader();
    for (int c : {2, 0}) {
        const int x = h->sectionViewportPosition(c) + h->sectionSize(c) / 2;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
    }
    ASSERT_EQ(clicked.size(), 2u);
    EXPECT_EQ(clicked[0].Index, 2);
    EXPECT_EQ(clicked[0].Field, &t.PBEFRU);
    EXPECT_EQ(clicked[0].FieldName, "PBEFRU");
    EXPECT_EQ(clicked[1].FieldName, "GRNR");
    // No sorting of its own: the rows stay in the table's order.
    EXPECT_EQ(cell(0, 0), "1");
    EXPECT_EQ(cell(2, 0), "3");
}

}  // namespace

namespace {

// The model alone, with no view: a refused entry comes out of its signal, and no box is opened for it.
TEST(GridModel, ARefusedEntryIsReportedToWhoeverListensAndShownByNoOne) {
    gridtest::Dialogs dialogs;
    gridtest::GridTable t;
    t.open(gridtest::sampleRows(3));
    ui::DBGridModel model;
    model.setDataSource(&t.source);
    model.SetWindow(0, 5);
    std::vector<QString> reported;
    QObject::connect(&model, &ui::DBGridModel::errorRaised, [&](const QString& m) { reported.push_back(m); });
    t.table.First();
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("abc")));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_FALSE(reported[0].isEmpty());
    EXPECT_TRUE(model.TakeRefused());
    EXPECT_TRUE(dialogs.errors.empty()) << "the model shows nothing itself";
    EXPECT_TRUE(model.setData(model.index(0, 0), QStringLiteral("42")));
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(t.GRNR.AsInteger(), 42);
}

}  // namespace
