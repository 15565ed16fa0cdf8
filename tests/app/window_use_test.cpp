// The window as a user meets it: column widths without a table, the current row kept in view, the
// keyboard's way out of the grid, the year list's drop-down, a refused cell and the click that caused it,
// closing in every state, and the grid repainting rows that changed behind it.
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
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
    ASSERT_EQ(g->currentIndex().row(), 119) << "the last record is current after start-up";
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
    g->verticalScrollBar()->setValue(g->currentIndex().row() - g->viewport()->height() / g->rowHeight(0) + 1);
    QApplication::processEvents();
    ASSERT_TRUE(currentRowInView(g));
    for (int i = 0; i < 2; ++i) {
        f.GrafKnapp->Click();
        QApplication::processEvents();
        EXPECT_TRUE(currentRowInView(g)) << (f.GrafPanel->isVisible() ? "graph shown" : "graph hidden");
    }
}

}  // namespace
