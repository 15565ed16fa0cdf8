// The graph panel in the real window: its buttons clicked as a user does, the picture read back from the
// image.
#include <sys/wait.h>
#include <unistd.h>
#include <QColor>
#include <QHeaderView>
#include <QTest>

#include "app/form_fixture.h"
#include "graph/graph_fixture.h"
#include "support/table_held_elsewhere.h"

namespace {

using formtest::date;
using formtest::FormTest;
using formtest::Record;
using formtest::writeTable;
using graphtest::Expected;
using graphtest::samePicture;
namespace fs = std::filesystem;

class GraphPanelTest : public FormTest {
  protected:
    void TearDown() override {
        ui::TColorDialog::setChooserForTesting(nullptr);
        FormTest::TearDown();
    }
    static void click(QWidget* w, QPoint at = QPoint(5, 5)) { QTest::mouseClick(w, Qt::LeftButton, {}, at); }
    const QImage& picture() const { return form->Image1->Picture(); }
    // What the image shows on the screen.
    QImage shown() const { return form->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The colour dialog answers with the next colour given (invalid: cancel) and notes what it opened on.
    void answerColourDialog(QColor answer) {
        ui::TColorDialog::setChooserForTesting([this, answer](QColor initial) {
            dialogOpenedOn.push_back(initial);
            return answer;
        });
    }
    std::vector<QColor> dialogOpenedOn;
};

const QRgb kRed = qRgb(255, 0, 0);

std::vector<Record> year2001() {
    return {{{"DATO", date(2001, 1, 10)}, {"VOLUM", 3000.0}},
            {{"DATO", date(2001, 1, 10)}, {"VOLUM", 1000.0}},
            {{"DATO", date(2001, 2, 1)}, {"VOLUM", 2000.0}}};
}

TEST_F(GraphPanelTest, TheGraphButtonShowsThePanelWithTheGraphAndHidingKeepsThePicture) {
    writeTable(cwd() / "KESP01.DBF", year2001());
    TKespForm& f = create();
    const int gridWidth = f.DBGrid1->width();

    click(f.GrafKnapp);
    EXPECT_TRUE(f.GrafKnapp->Down());
    EXPECT_TRUE(f.GrafPanel->isVisible());
    EXPECT_EQ(f.DBGrid1->width(), gridWidth - 201);
    ASSERT_TRUE(f.Image1->HasPicture());
    EXPECT_EQ(picture().size(), QSize(183, 201));
    const QImage want = Expected().monthLines().bar(9, 4000).bar(31, 2000).image;
    EXPECT_TRUE(samePicture(picture(), want));
    EXPECT_TRUE(samePicture(shown(), want));
    EXPECT_TRUE(f.Table.Eof()) << "the walk ends on the last record";
    EXPECT_EQ(f.Table.CurrentRow(), std::optional<size_t>(2));
    EXPECT_FALSE(f.Table.ControlsDisabled());

    // Hidden, the picture stays; a change of the table shows only when the panel is shown again.
    f.Table.First();
    click(f.GrafKnapp);
    EXPECT_FALSE(f.GrafPanel->isVisible());
    EXPECT_EQ(f.Table.CurrentRow(), std::optional<size_t>(0)) << "the hidden graph does not walk";
    f.Table.Edit();
    f.TableVOLUM.setAsFloat(5000);
    f.Table.Post();
    EXPECT_TRUE(samePicture(picture(), want));
    click(f.GrafKnapp);
    EXPECT_TRUE(samePicture(shown(), Expected().monthLines().bar(9, 6000).bar(31, 2000).image));
    EXPECT_TRUE(messages.empty());
}

TEST_F(GraphPanelTest, AClickOnThePictureRedrawsIt) {
    writeTable(cwd() / "KESP01.DBF", year2001());
    TKespForm& f = create();
    click(f.GrafKnapp);
    f.Table.First();
    f.Table.Edit();
    f.TableDATO.setAsDateTime(rtl::EncodeDate(2001, 1, 5));
    f.Table.Post();
    EXPECT_TRUE(samePicture(shown(), Expected().monthLines().bar(9, 4000).bar(31, 2000).image));
    click(f.Image1, QPoint(90, 100));
    EXPECT_TRUE(samePicture(shown(), Expected().monthLines().bar(4, 3000).bar(9, 1000).bar(31, 2000).image));
    EXPECT_TRUE(messages.empty());
}

// The colour dialog opens on the colour last confirmed; the new colour shows at the next drawing; "+" lays
// the new graph over the old one, also after a change of year, and "+" up clears again.
TEST_F(GraphPanelTest, OverlayAndBarColour) {
    writeTable(cwd() / "KESP01.DBF", year2001());
    writeTable(cwd() / "KESP02.DBF", {{{"DATO", date(2002, 1, 20)}, {"VOLUM", 1200.0}},
                                      {{"DATO", date(2002, 2, 1)}, {"VOLUM", 800.0}}});
    TKespForm& f = create();
    click(f.GrafKnapp);
    const QImage black = picture().copy();

    answerColourDialog(QColor(kRed));
    click(f.SpeedButton14);
    EXPECT_TRUE(samePicture(shown(), black)) << "the colour shows only at the next drawing";

    click(f.LeggTilKnapp);
    EXPECT_TRUE(f.LeggTilKnapp->Down());
    const QImage red = Expected().monthLines().bar(9, 4000, kRed).bar(31, 2000, kRed).image;
    EXPECT_TRUE(samePicture(shown(), red));

    chooseYear("2002");
    ASSERT_EQ(openFileName(), "KESP02.DBF");
    EXPECT_TRUE(
        samePicture(shown(), Expected(red).monthLines().bar(19, 1200, kRed).bar(31, 800, kRed).image));

    answerColourDialog(QColor());
    click(f.SpeedButton14);
    click(f.LeggTilKnapp);
    EXPECT_FALSE(f.LeggTilKnapp->Down());
    EXPECT_TRUE(samePicture(shown(), Expected().monthLines().bar(19, 1200, kRed).bar(31, 800, kRed).image))
        << "a cancel keeps the colour";
    EXPECT_EQ(dialogOpenedOn, (std::vector<QColor>{Qt::black, QColor(kRed)}));
    EXPECT_TRUE(messages.empty());
}

// Every filter command redraws the graph with the records it leaves.
TEST_F(GraphPanelTest, AFilterCommandRedrawsWithTheRecordsItShows) {
    writeTable(cwd() / "KESP01.DBF", {{{"DATO", date(2001, 1, 10)}, {"VOLUM", 3000.0}, {"MOR", 7.0}},
                                      {{"DATO", date(2001, 1, 10)}, {"VOLUM", 1000.0}, {"MOR", 8.0}},
                                      {{"DATO", date(2001, 2, 1)}, {"VOLUM", 2000.0}, {"MOR", 7.0}}});
    TKespForm& f = create();
    click(f.GrafKnapp);
    // The drawing left the table on the record of 1 February, female 7.
    click(f.MorKnapp);
    EXPECT_TRUE(samePicture(shown(), Expected().monthLines().bar(9, 3000).bar(31, 2000).image));
    click(f.AlleKnapp);
    EXPECT_TRUE(samePicture(shown(), Expected().monthLines().bar(9, 4000).bar(31, 2000).image));
    EXPECT_TRUE(messages.empty());
}

// A sort by a column title leaves the picture alone; the next drawing puts the table back into date order
// and onto its last record.
TEST_F(GraphPanelTest, ASortByATitleIsNotRedrawnAndTheNextDrawingGoesBackToDateOrder) {
    writeTable(cwd() / "KESP01.DBF", {{{"DATO", date(2001, 2, 1)}, {"VOLUM", 2000.0}, {"MOR", 9.0}},
                                      {{"DATO", date(2001, 1, 10)}, {"VOLUM", 3000.0}, {"MOR", 7.0}},
                                      {{"DATO", date(2001, 1, 12)}, {"VOLUM", 1000.0}, {"MOR", 8.0}}});
    TKespForm& f = create();
    click(f.GrafKnapp);
    const QImage want = Expected().monthLines().bar(9, 3000).bar(11, 1000).bar(31, 2000).image;
    EXPECT_TRUE(samePicture(shown(), want)) << "the late entries count in date order";
    EXPECT_EQ(f.Table.IndexName(), "DATO");
    EXPECT_EQ(f.Table.RecNo(), 1u);

    QHeaderView* h = f.DBGrid1->horizontalHeader();
    const int mor = f.TableMOR.Index();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(mor) + h->sectionSize(mor) / 2, h->height() / 2));
    EXPECT_EQ(f.Table.IndexName(), "MOR");
    EXPECT_TRUE(samePicture(shown(), want));

    click(f.Image1, QPoint(90, 100));
    EXPECT_EQ(f.Table.IndexName(), "DATO");
    EXPECT_TRUE(f.Table.Eof());
    EXPECT_EQ(f.Table.RecNo(), 1u);
    EXPECT_TRUE(samePicture(shown(), want));
    EXPECT_TRUE(messages.empty());
}

// A year that cannot be opened leaves the table closed: a click on the picture shows the table's message,
// draws nothing and leaves the controls resumed.
TEST_F(GraphPanelTest, AClosedTableDrawsNothingAndSaysWhy) {
    writeTable(cwd() / "KESP01.DBF", year2001());
    TKespForm& f = create();
    click(f.GrafKnapp);
    const QImage before = picture().copy();
    chooseYear("2002");
    ASSERT_FALSE(f.Table.Active());
    ASSERT_EQ(messages.size(), 1u);

    click(f.Image1, QPoint(90, 100));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(captions.back(), "Zadazuru");
    EXPECT_NE(messages.back().find("ikke åpnet"), std::string::npos) << messages.back();
    EXPECT_TRUE(samePicture(shown(), before));
    EXPECT_FALSE(f.Table.ControlsDisabled());
}

// A first drawing that fails before its walk leaves the image without a picture: on a closed table, and
// when the date order cannot be made because another user has the table open.
TEST_F(GraphPanelTest, AFirstDrawingThatFailsBeforeTheWalkMakesNoPicture) {
    TKespForm& f = create();
    ASSERT_FALSE(f.Table.Active());
    ASSERT_EQ(messages.size(), 1u);
    click(f.GrafKnapp);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages.back().find("ikke åpnet"), std::string::npos) << messages.back();
    EXPECT_FALSE(f.Image1->HasPicture());
    EXPECT_FALSE(f.Table.ControlsDisabled());
    click(f.GrafKnapp);

    const fs::path file = cwd() / "KESP01.DBF";
    writeTable(file, year2001());
    chooseYear("2002");
    chooseYear("2001");
    ASSERT_TRUE(f.Table.Active());
    testsupport::TableHeldElsewhere other(file);
    ASSERT_TRUE(other.held());
    messages.clear();
    click(f.GrafKnapp);
    other.finish();

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages.back().find("DATO"), std::string::npos) << messages.back();
    EXPECT_FALSE(f.Image1->HasPicture());
    EXPECT_TRUE(f.Table.Active());
    EXPECT_EQ(f.Table.IndexName(), "");
    EXPECT_FALSE(f.Table.ControlsDisabled());
}

}  // namespace
