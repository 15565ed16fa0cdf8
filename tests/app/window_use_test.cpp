// The window as a user meets it: column widths without a table, the current row kept in view, the
// keyboard's way out of the grid, the year list's drop-down, a refused cell and the click that caused it,
// closing in every state, and the grid repainting rows that changed behind it.
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/form_fixture.h"
#include "platform/db/dbffile.h"
#include "platform/ui/dbgrid_model.h"

namespace {

using formtest::date;
using formtest::FormTest;
using formtest::groups;
using formtest::writeTable;

int columnOf(TKespForm& f, const char* field) {
    return f.Table.FieldByName(field).Index();
}

// The current row lies wholly inside the grid's viewport.
bool currentRowInView(ui::TDBGrid* g) {
    const QModelIndex cur = g->currentIndex();
    if (!cur.isValid()) return false;
    const QRect r = g->visualRect(cur);
    return g->viewport()->rect().contains(r);
}

TEST_F(FormTest, ColumnWidthsFollowTheFieldsWithoutATable) {
    // No table of 2001 anywhere: the start-up error, and the grid with its titles only.
    TKespForm& f = create();
    ASSERT_FALSE(f.Table.Active());
    ASSERT_EQ(messages.size(), 1u);
    std::vector<int> closed;
    for (int c = 0; c < 29; ++c) closed.push_back(f.DBGrid1->columnWidth(c));
    // Four digits or the title "gruppe", whichever is wider; not Qt's default section size.
    const QFontMetrics title(f.DBGrid1->TitleFont());
    EXPECT_LT(closed[0], f.DBGrid1->horizontalHeader()->defaultSectionSize());
    EXPECT_GE(closed[0], title.horizontalAdvance(QStringLiteral("gruppe")));
    // The same widths once a table is open.
    writeTable(cwd() / "KESP02.DBF", groups(1, 2));
    chooseYear(QStringLiteral("2002"));
    ASSERT_TRUE(f.Table.Active());
    for (int c = 0; c < 29; ++c) EXPECT_EQ(f.DBGrid1->columnWidth(c), closed[c]) << "column " << c;
}

TEST_F(FormTest, CurrentRowStaysInViewThroughResizesAndTheGraphPanel) {
    writeTable(cwd() / "KESP01.DBF", groups(1, 120));
    TKespForm& f = create();
    ui::TDBGrid* g = f.DBGrid1;
    ASSERT_EQ(g->Row(), 119) << "the last record is current after start-up";
    ASSERT_TRUE(currentRowInView(g));
    // Restored to the design size, then smaller and larger again.
    f.showNormal();
    for (QSize s : {QSize(700, 447), QSize(500, 250), QSize(640, 480), QSize(700, 447)}) {
        f.resize(s);
        QApplication::processEvents();
        EXPECT_TRUE(currentRowInView(g)) << s.width() << "x" << s.height();
    }
    // A row in the middle, the window wide enough for every column: showing the graph panel narrows the
    // grid, brings in a horizontal scroll bar and takes height from the rows.
    f.resize(2400, 447);
    QApplication::processEvents();
    f.Table.First();
    f.Table.MoveBy(60);
    QApplication::processEvents();
    g->verticalScrollBar()->setValue(g->Row() - g->viewport()->height() / g->rowHeight(0) + 1);
    QApplication::processEvents();
    ASSERT_TRUE(currentRowInView(g));
    for (int i = 0; i < 2; ++i) {
        f.GrafKnapp->Click();
        QApplication::processEvents();
        EXPECT_TRUE(currentRowInView(g)) << (f.GrafPanel->isVisible() ? "graph shown" : "graph hidden");
    }
}

TEST_F(FormTest, CtrlTabLeavesTheGridWhileTabMovesBetweenCells) {
    writeTable(cwd() / "KESP01.DBF", groups(1, 3));
    TKespForm& f = create();
    ui::TDBGrid* g = f.DBGrid1;
    ASSERT_TRUE(g->hasFocus());
    QTest::keyClick(g, Qt::Key_Tab);
    EXPECT_TRUE(g->hasFocus());
    EXPECT_EQ(g->currentIndex().column(), 1);
    // Forward and back, from the grid and from an open cell editor: the year list is the only other
    // control that takes the focus.
    struct Case {
        const char* name;
        bool fromEditor;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    for (const Case& c :
         {Case{"Ctrl+Tab", false, Qt::Key_Tab, Qt::ControlModifier},
          Case{"Ctrl+Shift+Tab", false, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
          Case{"Ctrl+Tab in the editor", true, Qt::Key_Tab, Qt::ControlModifier}}) {
        SCOPED_TRACE(c.name);
        g->setFocus();
        QApplication::processEvents();
        QWidget* target = g;
        if (c.fromEditor) {
            target = typeIntoCell(g, QStringLiteral("42"));
            ASSERT_NE(target, nullptr);
        }
        QTest::keyClick(target, c.key, c.mods);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), f.AarCombo);
        if (c.fromEditor) {
            EXPECT_EQ(f.TableUKE.AsInteger(), 42) << "what was typed is taken on the way out";
            QPointer<QWidget> gone(target);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(gone.isNull()) << "the cell editor stayed open";
        }
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(FormTest, YearListDropsDownBelowItself) {
    writeTable(cwd() / "KESP01.DBF", groups(1, 3));
    TKespForm& f = create();
    QTest::mouseClick(f.AarCombo, Qt::LeftButton);
    QApplication::processEvents();
    QWidget* popup = f.AarCombo->view()->window();
    ASSERT_TRUE(popup->isVisible());
    const QRect list = popup->geometry();
    const QPoint below = f.AarCombo->mapToGlobal(QPoint(0, f.AarCombo->height()));
    EXPECT_GE(list.top(), below.y() - 1);
    const QRect nav(f.DBNavigator->mapToGlobal(QPoint(0, 0)), f.DBNavigator->size());
    EXPECT_FALSE(list.intersects(nav)) << "the list covers the navigator";
    f.AarCombo->hidePopup();
}

TEST_F(FormTest, RefusedCellThenAClickOnTheYearListDoesNothingMore) {
    writeTable(cwd() / "KESP01.DBF", groups(1, 3));
    TKespForm& f = create();
    ui::TDBGrid* g = f.DBGrid1;
    g->setCurrentIndex(g->IndexOf(2, columnOf(f, "DATO")));
    QWidget* editor = typeIntoCell(g, QStringLiteral("31.02.01"));
    ASSERT_NE(editor, nullptr);
    QTest::mouseClick(f.AarCombo, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_FALSE(f.AarCombo->view()->window()->isVisible()) << "the year list dropped down";
    EXPECT_EQ(f.Table.State(), db::TDataSetState::dsEdit);
    EXPECT_EQ(f.AarCombo->currentText(), QStringLiteral("2001"));
    EXPECT_TRUE(g->findChild<QLineEdit*>() != nullptr) << "the cell stays open for retyping";
    // Once the entry is put right, the year list works again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    QTest::mouseClick(f.AarCombo, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(f.AarCombo->view()->window()->isVisible());
    f.AarCombo->hidePopup();
}

// A refused entry (a bad date) when the year changes or the window closes: the year, the window, the
// record in editing and what was typed all stay.
TEST_F(FormTest, RefusedCellKeepsTheYearTheWindowAndTheText) {
    writeTable(cwd() / "KESP01.DBF", groups(1, 3));
    writeTable(cwd() / "KESP02.DBF", groups(50, 2));
    TKespForm& f = create();
    ui::TDBGrid* g = f.DBGrid1;
    for (const char* step : {"year change", "window close"}) {
        SCOPED_TRACE(step);
        messages.clear();
        g->setFocus();
        g->setCurrentIndex(g->IndexOf(1, columnOf(f, "DATO")));
        QWidget* editor = typeIntoCell(g, QStringLiteral("30.02.01"));
        ASSERT_NE(editor, nullptr);
        if (std::string(step) == "year change") {
            // The wheel over the year list chooses the next year without taking the focus.
            QWheelEvent wheel(QPointF(5, 5), f.AarCombo->mapToGlobal(QPointF(5, 5)), QPoint(),
                              QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(f.AarCombo, &wheel);
        } else
            EXPECT_FALSE(f.close());
        QApplication::processEvents();
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_TRUE(f.isVisible());
        EXPECT_TRUE(isOpen(cwd() / "KESP01.DBF"));
        EXPECT_EQ(f.Table.State(), db::TDataSetState::dsEdit);
        auto* le = g->findChild<QLineEdit*>();
        ASSERT_NE(le, nullptr);
        EXPECT_EQ(le->text(), QStringLiteral("30.02.01"));
        EXPECT_EQ(f.AarCombo->currentText(), QStringLiteral("2001"));
        QTest::keyClick(le, Qt::Key_Escape);
        QTest::keyClick(g, Qt::Key_Escape);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(FormTest, WindowClosesWithoutATable) {
    TKespForm& f = create();
    ASSERT_FALSE(f.Table.Active());
    EXPECT_TRUE(f.close());
    EXPECT_FALSE(f.isVisible());
}

// What the grid's view is told to repaint: the cells its model reports changed. (The window itself may
// repaint more; that proves nothing about the row.)
class RepaintWatch : public QObject {
  public:
    explicit RepaintWatch(QAbstractItemModel* m) {
        connect(m, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& tl, const QModelIndex& br) {
                    ranges.push_back({tl, br});
                });
    }
    bool covered(const QModelIndex& cell) const {
        for (const auto& [tl, br] : ranges)
            if (tl.row() <= cell.row() && cell.row() <= br.row() && tl.column() <= cell.column() &&
                cell.column() <= br.column())
                return true;
        return false;
    }
    std::vector<std::pair<QModelIndex, QModelIndex>> ranges;
};

TEST_F(FormTest, GridRepaintsARowThatChangedBehindIt) {
    writeTable(cwd() / "KESP01.DBF", groups(1, 5));
    TKespForm& f = create();
    ui::TDBGrid* g = f.DBGrid1;
    const int mor = columnOf(f, "MOR");
    auto cellOf = [&](int row) { return g->IndexOf(row, mor); };
    auto settle = [] {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    };

    // Another control: the record's value set through its field while it is edited (as the entry rules
    // do), on the current row.
    {
        settle();
        RepaintWatch watch(g->model());
        f.Table.Edit();
        f.TableMOR.setAsFloat(777);
        settle();
        EXPECT_TRUE(watch.covered(cellOf(4))) << "current row after a field write";
        f.Table.Cancel();
        settle();
    }
    // Another user writes row 2; the navigator's refresh shows it.
    {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int code = 1;
            try {
                auto dbf = db::DbfFile::open(cwd() / "KESP01.DBF", db::OpenMode::Shared);
                std::vector<uint8_t> rec(dbf->record(3), dbf->record(3) + dbf->info().recordLength);
                dbf->encode(static_cast<size_t>(dbf->fieldIndex("MOR")), 555.0, rec.data());
                dbf->writeRecord(3, rec.data());
                code = 0;
            } catch (...) {
            }
            _exit(code);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        settle();
        RepaintWatch watch(g->model());
        f.DBNavigator->Button(ui::TNavigateBtn::nbRefresh)->click();
        settle();
        EXPECT_EQ(g->IndexOf(2, mor).data().toString(), QStringLiteral("555"));
        EXPECT_TRUE(watch.covered(cellOf(2))) << "row changed by another user, after a refresh";
    }
}

}  // namespace
