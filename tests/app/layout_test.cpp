// The component tree as designed: parents, positions, sizes, captions, hints, pictures and fonts.
#include <QAbstractItemView>
#include <QFontInfo>
#include <QToolButton>

#include "app/form_fixture.h"

namespace {

using formtest::FormTest;

struct Placed {
    const char* name;
    QWidget* widget;
    QWidget* parent;
    QRect geometry;
    const char* hint;  // nullptr: no tooltip at all
};

TEST_F(FormTest, ControlsSitWhereDesignedWithTheirHints) {
    formtest::writeTable(cwd() / "KESP01.DBF", formtest::groups(1, 1));
    TKespForm& f = create(false);
    const std::vector<Placed> controls = {
        {"GrafKnapp",
         f.GrafKnapp,
         f.KnappPanel,
         {328, 8, 25, 25},
         "Viser en graf på høyre side over total kespmengde pr dag."},
        {"DBNavigator", f.DBNavigator, f.KnappPanel, {72, 8, 240, 25}, nullptr},
        {"AarCombo", f.AarCombo, f.KnappPanel, {8, 8, 57, 24}, nullptr},
        {"MorKnapp", f.MorKnapp, f.Panel1, {48, 8, 41, 41}, nullptr},
        {"FarKnapp", f.FarKnapp, f.Panel1, {88, 8, 41, 41}, nullptr},
        {"AlleKnapp", f.AlleKnapp, f.Panel1, {8, 8, 41, 41}, nullptr},
        {"SpeedButton3", f.SpeedButton3, f.Panel1, {168, 8, 41, 41}, nullptr},
        {"SpeedButton4", f.SpeedButton4, f.Panel1, {208, 8, 41, 41}, nullptr},
        {"SpeedButton5", f.SpeedButton5, f.Panel1, {360, 18, 17, 17}, "klar for stryking ?"},
        {"SpeedButton6", f.SpeedButton6, f.Panel1, {376, 18, 17, 17}, "uteglemt ?"},
        {"SpeedButton7", f.SpeedButton7, f.Panel1, {328, 18, 17, 17}, "i går"},
        {"SpeedButton8", f.SpeedButton8, f.Panel1, {344, 18, 17, 17}, "en dag for tidlig ?"},
        {"SpeedButton9", f.SpeedButton9, f.Panel1, {392, 18, 17, 17}, "overgått ?, i morgen kansje ....."},
        {"Label1", f.Label1, f.Panel1, {320, 3, 77, 14}, nullptr},
        {"SpeedButton10", f.SpeedButton10, f.Panel1, {312, 18, 17, 17}, "i dag"},
        {"SpeedButton11", f.SpeedButton11, f.Panel1, {128, 8, 41, 41}, nullptr},
        {"SpeedButton12", f.SpeedButton12, f.Panel1, {344, 35, 49, 17}, "potensielle strykbare kveiter"},
        {"Bevel1", f.Bevel1, f.Panel1, {304, 0, 9, 57}, nullptr},
        {"Bevel2", f.Bevel2, f.Panel1, {416, 1, 9, 57}, nullptr},
        {"SpeedButton13", f.SpeedButton13, f.Panel1, {248, 8, 41, 41}, nullptr},
        {"Image1", f.Image1, f.GrafPanel, {8, 40, 183, 201}, "Klikk her for å friske opp grafen."},
        {"LeggTilKnapp", f.LeggTilKnapp, f.GrafPanel, {8, 8, 25, 25}, "Legg på graf uten å fjerne forrige"},
        {"SpeedButton14", f.SpeedButton14, f.GrafPanel, {32, 8, 25, 25}, "Velg farge på graf"},
    };
    for (const Placed& c : controls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.widget->parentWidget(), c.parent);
        EXPECT_EQ(c.widget->geometry(), c.geometry);
        EXPECT_EQ(c.widget->toolTip().toStdString(), c.hint ? c.hint : "");
    }
    for (QWidget* w :
         {static_cast<QWidget*>(&f), static_cast<QWidget*>(f.KnappPanel), static_cast<QWidget*>(f.Panel1),
          static_cast<QWidget*>(f.GrafPanel), static_cast<QWidget*>(f.DBGrid1)})
        EXPECT_TRUE(w->toolTip().isEmpty());
    const char* navHints[10] = {"Begynnelse av listen", "Forrige",      "Neste",   "Slutten av listen",
                                "Legg til ny",          "Slett",        "Rediger", "Godkjenn endringer",
                                "Avbryt redigering",    "Oppfrisk data"};
    for (int b = 0; b < 10; ++b)
        EXPECT_EQ(f.DBNavigator->Button(static_cast<ui::TNavigateBtn>(b))->toolTip().toStdString(),
                  navHints[b]);
}

TEST_F(FormTest, PanelsStackAtTheTopAndTheGridTakesTheRest) {
    formtest::writeTable(cwd() / "KESP01.DBF", formtest::groups(1, 1));
    TKespForm& f = create(false);
    f.resize(700, 447);
    f.AlignControls();
    EXPECT_EQ(f.KnappPanel->geometry(), QRect(0, 0, 700, 39));
    EXPECT_EQ(f.Panel1->geometry(), QRect(0, 39, 700, 58));
    EXPECT_EQ(f.DBGrid1->geometry(), QRect(0, 97, 700, 350));
    EXPECT_EQ(ui::TWinControl::Align(f.GrafPanel), ui::TAlign::alRight);
    EXPECT_EQ(f.GrafPanel->width(), 201);
}

TEST_F(FormTest, ButtonsCarryTheirCaptionsPicturesAndGroups) {
    formtest::writeTable(cwd() / "KESP01.DBF", formtest::groups(1, 1));
    TKespForm& f = create(false);
    struct Button {
        ui::TSpeedButton* b;
        const char* caption;
        bool glyph;
        int group;
        bool allUp;
    };
    const std::vector<Button> buttons = {
        {f.AlleKnapp, "alle", false, 2, false},
        {f.MorKnapp, "mor", true, 2, false},
        {f.FarKnapp, "far", true, 2, false},
        {f.SpeedButton11, "begge", true, 2, false},
        {f.SpeedButton3, "levert", true, 2, false},
        {f.SpeedButton4, "vraket", true, 2, false},
        {f.SpeedButton13, "kar nr.", true, 2, false},
        {f.SpeedButton10, "0", false, 2, false},
        {f.SpeedButton7, "1", false, 2, false},
        {f.SpeedButton8, "2", false, 2, false},
        {f.SpeedButton5, "3", false, 2, false},
        {f.SpeedButton6, "4", false, 2, false},
        {f.SpeedButton9, "5", false, 2, false},
        {f.SpeedButton12, "2-4", false, 2, false},
        {f.GrafKnapp, "", true, 3, true},
        {f.LeggTilKnapp, "+", false, 4, true},
        {f.SpeedButton14, "", true, 0, false},
    };
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.caption);
        EXPECT_EQ(b.b->Caption().toStdString(), b.caption);
        EXPECT_EQ(b.b->HasGlyph(), b.glyph);
        EXPECT_EQ(b.b->GroupIndex(), b.group);
        EXPECT_EQ(b.b->AllowAllUp(), b.allUp);
        EXPECT_TRUE(b.b->Flat());
        EXPECT_EQ(b.b->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(f.Label1->text().toStdString(), "dager siden sist");
    QStringList years;
    for (int i = 0; i < f.AarCombo->count(); ++i) years << f.AarCombo->Item(i);
    EXPECT_EQ(years.join(' ').toStdString(), "1997 1998 1999 2000 2001 2002 2003 2004 2005");
    EXPECT_FALSE(f.AarCombo->isEditable());
    EXPECT_EQ(f.AarCombo->view()->sizeHintForRow(0), 16) << "item height";
}

TEST_F(FormTest, FontsAreArialAtTheirPixelHeights) {
    formtest::writeTable(cwd() / "KESP01.DBF", formtest::groups(1, 1));
    TKespForm& f = create(false);
    struct Font {
        const char* name;
        QFont font;
        int pixels;
        bool bold;
    };
    const std::vector<Font> fonts = {
        {"window", f.font(), 13, false},
        {"KnappPanel", f.KnappPanel->font(), 13, false},
        {"Panel1", f.Panel1->font(), 11, false},
        {"filter button", f.SpeedButton10->font(), 11, false},
        {"Label1", f.Label1->font(), 11, false},
        {"DBGrid1", f.DBGrid1->font(), 13, false},
        {"titles", f.DBGrid1->TitleFont(), 12, true},
        {"LeggTilKnapp", f.LeggTilKnapp->font(), 16, true},
    };
    for (const Font& x : fonts) {
        SCOPED_TRACE(x.name);
        EXPECT_EQ(x.font.family().toStdString(), "Arial");
        EXPECT_EQ(x.font.pixelSize(), x.pixels);
        EXPECT_EQ(x.font.bold(), x.bold);
    }
}

TEST_F(FormTest, TabOrderRunsFromTheNavigatorToTheYearListAndTheGrid) {
    formtest::writeTable(cwd() / "KESP01.DBF", formtest::groups(1, 1));
    TKespForm& f = create();
    // Tab from the year list reaches the grid (Panel1 holds only speed buttons, which take no focus).
    f.AarCombo->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(f.AarCombo->hasFocus());
    QTest::keyClick(f.AarCombo, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), f.DBGrid1);
}

}  // namespace
