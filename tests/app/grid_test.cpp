// The grid and the navigator over the year's table: columns, widths, formatted values, editing through the
// cells, and the navigator's enabled buttons.
#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QToolButton>
#include <QToolTip>
#include <typeinfo>

#include "app/form_fixture.h"
#include "platform/ui/dbgrid_model.h"

namespace {

using formtest::date;
using formtest::FormTest;
using formtest::text;
using formtest::writeTable;
using ui::TNavigateBtn;

// Runs the form over small KESP01.DBF tables and checks what the grid, its model and the navigator
// show and do. GridTest writes three records, one filled, one partly filled and one nearly blank,
// before it creates the form, and then takes the model from the form's grid. Input goes in through
// typed keys, cell editors and navigator clicks; results are read back from the model, the form's
// field objects or the file itself. The later tests use the plain base fixture, so they write
// their own table and call create() themselves, and they look at tooltips, pixels and paint
// events.
class GridTest : public FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        writeTable(cwd() / "KESP01.DBF",
                   {{{"GRNR", 12.5},
                     {"DATO", date(2001, 12, 17)},
                     {"TID", text("08:15")},
                     {"MOR", 123.0},
                     {"VOLUM", 1234.4},
                     {"PBEFRU", 85.5},
                     {"FUTBYT", 12345.6},
                     {"ALTVRAKET", true},
                     {"MOTAKR", text("Bjørnøy Æsøy")},
                     {"ENHET", 3.0}},
                    {{"GRNR", 13.0}, {"PBEFRU", 100.0}, {"ALTVRAKET", false}, {"VOLUM", 0.0}},
                    {{"GRNR", 14.0}}},
                   /*extra=*/true);
        create();
        model = form->DBGrid1->model();
    }
    // Reads the display role, so a blank field and an index outside the model both come back as an
    // empty string.
    QString cell(int row, int column) const { return form->DBGrid1->IndexOf(row, column).data().toString(); }
    // A field's Index() doubles as its grid column, which holds as long as the grid keeps its
    // columns in field order.
    int columnOf(const char* field) const { return form->Table.FieldByName(field).Index(); }
    bool enabled(TNavigateBtn b) const { return form->DBNavigator->Button(b)->isEnabled(); }
    // Borrowed from the form's grid: null until SetUp has created the form, and usable only while
    // that form lives.
    QAbstractItemModel* model = nullptr;
};

TEST_F(GridTest, ColumnsAreTheTwentyNineFieldsWithTheirTitles) {
    // The position in this list is the column number, so a field that moves shifts every title
    // after it.
    const char* titles[29] = {"gruppe", "uke",    "kar",        "dato",       "tid",     "mor",
                              "far",    "volum",  "befrukting", "f. utbytte", "utbytte", "vrak",
                              "levert", "vraket", "lev. dato",  "mottaker",   "PFORVE",  "SIGMA",
                              "PH",     "VEKT",   "DIAMET",     "TRNSUT",     "KLDATO",  "KLTID",
                              "HALVKL", "KLVARI", "ENHET",      "N28",        "DEFORM"};
    ASSERT_EQ(model->columnCount(), 29) << "the extra field of the file stays hidden";
    for (int c = 0; c < 29; ++c)
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString().toStdString(), titles[c]) << "column " << c;
}

TEST_F(GridTest, TheWindowsFieldObjectsAreTheRecordsLayout) {
    db::TTable scratch;
    // Fatal on a mismatch, because the loop below indexes Fields() by the layout's count.
    ASSERT_EQ(form->Table.Fields().size(), reg::kRecordFields);
    for (std::size_t i = 0; i < reg::kRecordFields; ++i) {
        const db::TField& f = *form->Table.Fields()[i];
        // Built anew for each field on scratch, which is declared outside the loop and so outlives
        // every one of them.
        const std::unique_ptr<db::TField> want = reg::MakeFieldObject(scratch, reg::kRecord[i]);
        SCOPED_TRACE(reg::kRecord[i].name);
        EXPECT_EQ(f.FieldName(), want->FieldName());
        const db::TField& made = *want;  // a plain reference: typeid of *want reads as a side effect to clang
        // Through references typeid gives the dynamic type, so a field of the wrong subclass fails
        // even when its name and size agree.
        EXPECT_EQ(typeid(f), typeid(made));
        EXPECT_EQ(f.Size(), want->Size());
    }
}

TEST_F(GridTest, ColumnsAreAsWideAsTheirDigitsOrTheirTitles) {
    const ui::TDBGrid* g = form->DBGrid1;
    const int digit = QFontMetrics(g->font()).horizontalAdvance('0');
    const QFontMetrics title(g->TitleFont());
    for (int c = 0; c < 29; ++c) {
        db::TField* f = form->Table.Fields()[c];
        SCOPED_TRACE(f->FieldName());
        // The width in use must be the one the grid computes; the next two checks are lower bounds
        // on it, the digits measured in the grid's font and the title in the title's own.
        EXPECT_EQ(g->columnWidth(c), g->ColumnWidthFor(c));
        EXPECT_GE(g->columnWidth(c), digit * f->DisplayWidth());
        EXPECT_GE(g->columnWidth(c), title.horizontalAdvance(QString::fromStdString(f->DisplayLabel())));
    }
    // Short titles over four digits: the digits decide, so the four columns match.
    const int uke = g->columnWidth(columnOf("UKE"));
    for (const char* n : {"KAR", "MOR", "FAR"}) EXPECT_EQ(g->columnWidth(columnOf(n)), uke) << n;
    // Text fields are as wide as their size.
    EXPECT_GE(g->columnWidth(columnOf("MOTAKR")) - g->columnWidth(columnOf("KLTID")), 24 * digit);
}

TEST_F(GridTest, ValuesShowInTheirFieldsFormats) {
    struct Case {
        int row;
        const char* field;
        const char* shown;
    };
    // Decimals take a comma and thousands a space. Volumes are rounded to whole numbers: 1234.4
    // shows as 1 234 and 12345.6 as 12 346. Row 2 was written with a group number only, so its
    // fields are null and must show blank; a null ALTVRAKET is neither Ja nor Nei.
    const std::vector<Case> cases = {
        {0, "GRNR", "12,5"},     {0, "DATO", "17.12.01"}, {0, "TID", "08:15"},
        {0, "MOR", "123"},       {0, "VOLUM", "1 234"},   {0, "PBEFRU", "85,5%"},
        {0, "FUTBYT", "12 346"}, {0, "ALTVRAKET", "Ja"},  {0, "MOTAKR", "Bjørnøy Æsøy"},
        {0, "ENHET", "3"},       {1, "PBEFRU", "100%"},   {1, "ALTVRAKET", "Nei"},
        {2, "ALTVRAKET", ""},    {2, "VOLUM", ""},        {2, "DATO", ""},
        {2, "MOR", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cell(c.row, columnOf(c.field)).toStdString(), c.shown) << c.field << " row " << c.row;
    const auto align = [&](const char* f) {
        // The role's value may carry vertical flags too, so it is masked down to the horizontal
        // part before comparing.
        return model->data(model->index(0, columnOf(f)), Qt::TextAlignmentRole).toInt() &
               Qt::AlignHorizontal_Mask;
    };
    for (const char* f : {"GRNR", "VOLUM", "PBEFRU", "ENHET"}) EXPECT_EQ(align(f), Qt::AlignRight) << f;
    for (const char* f : {"DATO", "TID", "ALTVRAKET", "MOTAKR"}) EXPECT_EQ(align(f), Qt::AlignLeft) << f;
}

TEST_F(GridTest, TypingIntoACellEditsTheRecordAndTheNavigatorPostsIt) {
    ui::TDBGrid* g = form->DBGrid1;
    g->setCurrentIndex(g->IndexOf(2, columnOf("VOLUM")));
    QWidget* editor = typeIntoCell(g, "2500");
    // Fatal, since the key click below needs the editor.
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(messages.empty());
    // Return hands the text to the record but does not post it: the table stays in editing, and
    // the grid already shows the new value formatted.
    EXPECT_EQ(form->Table.State(), db::TDataSetState::dsEdit);
    EXPECT_EQ(form->TableVOLUM.AsFloat(), 2500.0);
    EXPECT_EQ(cell(2, columnOf("VOLUM")).toStdString(), "2 500");
    form->DBNavigator->BtnClick(TNavigateBtn::nbPost);
    EXPECT_EQ(form->Table.State(), db::TDataSetState::dsBrowse);
    // Read from the file rather than the form's table, which shows that the post reached the disk.
    EXPECT_EQ(formtest::column(cwd() / "KESP01.DBF", "VOLUM")[2], db::Value(2500.0));
}

TEST_F(GridTest, TypingIntoAFilledCellReplacesItsValue) {
    ui::TDBGrid* g = form->DBGrid1;
    // TableVOLUM reads the table's current record, and the form opens on the last one, so the
    // table goes to row 0 first.
    form->DBNavigator->BtnClick(TNavigateBtn::nbFirst);
    g->setCurrentIndex(g->IndexOf(0, columnOf("VOLUM")));
    QWidget* editor = typeIntoCell(g, "99");
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    // The cell held 1234.4; had the typed digits been added to the old text, the result would not
    // be 99.
    EXPECT_EQ(form->TableVOLUM.AsFloat(), 99.0);
    EXPECT_EQ(form->Table.State(), db::TDataSetState::dsEdit);
}

TEST_F(GridTest, ARefusedEntryIsExplainedAndTheRecordStaysInEditing) {
    ui::TDBGrid* g = form->DBGrid1;
    form->DBNavigator->BtnClick(TNavigateBtn::nbFirst);
    g->setCurrentIndex(g->IndexOf(0, columnOf("VOLUM")));
    QWidget* editor = typeIntoCell(g, "abc");
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    // Exactly one message for one refused entry; fatal, because the caption is read next.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(captions[0], "Zadazuru");
    EXPECT_EQ(form->Table.State(), db::TDataSetState::dsEdit);
    // The refused text leaves the field's old value in place, although editing has begun.
    EXPECT_EQ(form->TableVOLUM.AsFloat(), 1234.4);
}

TEST_F(GridTest, NavigatorButtonsFollowThePositionAndTheState) {
    using B = TNavigateBtn;
    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<std::pair<B, bool>> expect;
    };
    // Each step starts from the state the one before it left, so their order matters. A step lists
    // only the buttons it checks; the first one, which does nothing, relies on the form opening at
    // the last record.
    const std::vector<Step> steps = {
        {"at the last record",
         [] {},
         {{B::nbFirst, true},
          {B::nbPrior, true},
          {B::nbNext, false},
          {B::nbLast, false},
          {B::nbInsert, true},
          {B::nbDelete, true},
          {B::nbEdit, true},
          {B::nbPost, false},
          {B::nbCancel, false},
          {B::nbRefresh, true}}},
        {"at the first record",
         [&] { form->DBNavigator->BtnClick(B::nbFirst); },
         {{B::nbFirst, false}, {B::nbPrior, false}, {B::nbNext, true}, {B::nbLast, true}}},
        {"editing",
         [&] { form->DBNavigator->BtnClick(B::nbEdit); },
         {{B::nbEdit, false}, {B::nbPost, true}, {B::nbCancel, true}}},
        {"cancelled",
         [&] { form->DBNavigator->BtnClick(B::nbCancel); },
         {{B::nbEdit, true}, {B::nbPost, false}, {B::nbCancel, false}}},
        {"inserting",
         [&] { form->DBNavigator->BtnClick(B::nbInsert); },
         {{B::nbEdit, false}, {B::nbPost, true}, {B::nbCancel, true}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        for (auto [b, on] : s.expect) EXPECT_EQ(enabled(b), on) << "button " << static_cast<int>(b);
    }
    EXPECT_EQ(form->Table.State(), db::TDataSetState::dsInsert);
    // The three written records and the inserted one, which has a row before it is posted.
    EXPECT_EQ(form->DBGrid1->RowCount(), 4);
    EXPECT_TRUE(messages.empty());
}

}  // namespace

namespace {

// A female number wider than the four digits of its column: cut with an ellipsis, never shown as another
// number, and whole in the cell's tooltip; one that fits has no tooltip. The column keeps its width.
using CellFitTest = formtest::FormTest;

TEST_F(CellFitTest, ANumberWiderThanItsColumnShowsCutAndWholeInItsTooltip) {
    // Row 0 has the number of five digits that is too wide, row 1 the one of four digits that
    // fits.
    writeTable(cwd() / "KESP01.DBF", {{{"GRNR", 1.0}, {"MOR", 12345.0}}, {{"GRNR", 2.0}, {"MOR", 1234.0}}});
    TKespForm& f = create();
    ui::TDBGrid* g = f.DBGrid1;
    const int mor = f.TableMOR.Index();
    EXPECT_EQ(g->columnWidth(mor), g->ColumnWidthFor(mor));
    // Hides any earlier tooltip, sends the viewport the help event a resting mouse would cause,
    // and returns the text shown, or an empty string when no tooltip is up.
    auto tooltipAt = [&](int row) {
        QToolTip::hideText();
        QApplication::processEvents();
        const QRect r = g->visualRect(g->IndexOf(row, mor));
        // visualRect is in viewport coordinates, so the viewport does the mapping to the global
        // position.
        QHelpEvent e(QEvent::ToolTip, r.center(), g->viewport()->mapToGlobal(r.center()));
        QApplication::sendEvent(g->viewport(), &e);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The one that fits first: a tooltip once shown fades out only after a while.
    EXPECT_EQ(tooltipAt(1), QString());
    EXPECT_EQ(tooltipAt(0), QStringLiteral("12345"));
    // What is painted: not the last four digits, which would be another fish.
    auto paintedCell = [&] {
        QApplication::processEvents();
        return g->viewport()->grab(g->visualRect(g->IndexOf(0, mor))).toImage();
    };
    const QImage cut = paintedCell();
    f.Table.First();
    f.Table.Edit();
    // 2345 is what 12345 would look like with its first digit cut off, so equal pictures would
    // mean the cell misleads.
    f.TableMOR.setAsFloat(2345);
    f.Table.Post();
    // The first picture was taken with the table on its last record; going back there keeps the
    // look of the current row from being the difference.
    f.Table.Last();
    EXPECT_NE(cut, paintedCell()) << "12345 is painted as 2345";
    QToolTip::hideText();
}

}  // namespace

namespace {

// What the grid's viewport is asked to repaint, collected from its paint events.
class PaintedArea : public QObject {
  public:
    // The viewport is not owned and must outlive this object, whose destructor takes the filter
    // off again.
    explicit PaintedArea(QWidget* viewport) : viewport_(viewport) { viewport->installEventFilter(this); }
    ~PaintedArea() override { viewport_->removeEventFilter(this); }
    // Lets pending paints happen, then returns the area painted since the last call and starts
    // from empty, so each call measures one step.
    QRegion take() {
        // Repaints asked for while painting come in the next round.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        QRegion r = region_;
        region_ = QRegion();
        return r;
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        // Regions are united, so a spot painted twice counts once. Returning false lets the paint
        // event go on to the viewport.
        if (o == viewport_ && e->type() == QEvent::Paint) region_ += static_cast<QPaintEvent*>(e)->region();
        return false;
    }

  private:
    QWidget* viewport_;
    QRegion region_;
};

using RepaintTest = formtest::FormTest;

// A move repaints the rows it leaves and reaches, a value written into the record or a change of its state
// that record's row; only a change of the rows (a post, a new selection) repaints the whole window.
// (A focus change, as the cell editor's closing gives the focus back, is repainted whole by Qt itself.)
TEST_F(RepaintTest, OnlyTheRowsThatChangedAreRepainted) {
    writeTable(cwd() / "KESP01.DBF", formtest::groups(1, 40));
    TKespForm& f = create();
    ui::TDBGrid* g = f.DBGrid1;
    // The focus is set before measuring, as gaining it later would repaint everything and spoil a
    // step.
    g->setFocus();
    f.DBNavigator->BtnClick(TNavigateBtn::nbFirst);
    PaintedArea painted(g->viewport());
    // Throws away the paints of showing the window and moving to the first record.
    painted.take();
    struct Step {
        const char* what;
        std::function<void()> act;
        bool wholeWindow;  // the rows changed; otherwise a few rows at most are repainted
    };
    // The steps build on each other: the value can be written because editing has begun, and the
    // post then ends that editing.
    const std::vector<Step> steps = {
        {"Down", [&] { QTest::keyClick(g, Qt::Key_Down); }, false},
        {"Down again", [&] { QTest::keyClick(g, Qt::Key_Down); }, false},
        {"next", [&] { f.DBNavigator->BtnClick(TNavigateBtn::nbNext); }, false},
        {"editing begun", [&] { f.DBNavigator->BtnClick(TNavigateBtn::nbEdit); }, false},
        {"a value written", [&] { f.TableVOLUM.setAsFloat(25); }, false},
        {"posted", [&] { f.DBNavigator->BtnClick(TNavigateBtn::nbPost); }, true},
        {"another filter", [&] { QTest::mouseClick(f.MorKnapp, Qt::LeftButton, {}, QPoint(5, 5)); }, true},
    };
    const int rowHeight = g->verticalHeader()->defaultSectionSize();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        const QRegion r = painted.take();
        EXPECT_FALSE(r.isEmpty()) << "what changed is repainted";
        // No upper bound applies when the rows themselves changed.
        if (s.wholeWindow) continue;
        long area = 0;
        // The rectangles of a QRegion do not overlap, so their areas can simply be added.
        for (const QRect& rect : r) area += long(rect.width()) * rect.height();
        // Room for three full rows: the one left, the one reached and one to spare. With rows of
        // 20 pixels in a viewport 600 wide the limit is 36000, and a move that repaints two rows
        // takes 24000.
        EXPECT_LE(area, 3L * rowHeight * g->viewport()->width())
            << "repainted " << area / std::max(1, g->viewport()->width()) << " of " << g->viewport()->height()
            << " pixel rows";
    }
}

}  // namespace
