// Year selection: the table file of each year, the two places and the switch that sticks, one opening per
// step of the arrow keys.
#include "app/form_fixture.h"

namespace {

namespace fs = std::filesystem;
using formtest::FormTest;
using formtest::groups;
using formtest::OpenCounter;
using formtest::writeTable;

TEST_F(FormTest, EachArrowStepOpensThatYearsTableOnce) {
    for (const char* n : {"KESP01.DBF", "KESP02.DBF", "KESP03.DBF", "KESP04.DBF", "KESP05.DBF", "KESP00.DBF"})
        writeTable(cwd() / n, groups(1, 2));
    TKespForm& f = create();
    OpenCounter counter(&f.DataSource);
    f.AarCombo->setFocus();
    const std::pair<Qt::Key, const char*> steps[] = {{Qt::Key_Down, "KESP02.DBF"},
                                                     {Qt::Key_Down, "KESP03.DBF"},
                                                     {Qt::Key_Down, "KESP04.DBF"},
                                                     {Qt::Key_Down, "KESP05.DBF"},
                                                     {Qt::Key_Up, "KESP04.DBF"}};
    int opens = 0;
    for (auto [key, file] : steps) {
        QTest::keyClick(f.AarCombo, key);
        EXPECT_EQ(counter.opens, ++opens) << file;
        EXPECT_EQ(openFileName(), file);
        EXPECT_EQ(f.Table.CurrentRow(), std::optional<size_t>(0))
            << "a year change starts at the first record";
    }
    // Past the end of the list nothing changes and nothing opens.
    f.AarCombo->setItemIndex(8);
    QTest::keyClick(f.AarCombo, Qt::Key_Down);
    EXPECT_EQ(counter.opens, opens);
    chooseYear("2000");
    EXPECT_EQ(openFileName(), "KESP00.DBF");
    EXPECT_TRUE(messages.empty());
}

TEST_F(FormTest, AYearFoundOnlyOnKIsOpenedThereAndKStaysFirst) {
    writeTable(fallback() / "KESP01.DBF", groups(1, 3));
    writeTable(fallback() / "KESP02.DBF", groups(1, 1));
    writeTable(cwd() / "KESP02.DBF", groups(1, 2));
    writeTable(cwd() / "kesp03.dbf", groups(1, 4));
    writeTable(fallback() / "KESP04.DBF", groups(1, 1));
    writeTable(cwd() / "KESP04.DBF", groups(1, 2));
    TKespForm& f = create();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(openDir(), fallback());
    EXPECT_EQ(f.Table.DatabaseName(), "K:\\VORUDORU");
    EXPECT_EQ(GruppeNr, 3);

    struct Step {
        const char* year;
        fs::path dir;
        const char* databaseName;
    };
    const Step steps[] = {
        {"2002", fallback(), "K:\\VORUDORU"},  // in both: K: is tried first now
        {"2003", cwd(), ""},                   // only in the working directory: the switch goes back
        {"2004", cwd(), ""},                   // in both: the working directory first again
    };
    for (const Step& s : steps) {
        chooseYear(s.year);
        ASSERT_TRUE(f.Table.Active()) << s.year;
        EXPECT_EQ(openDir(), s.dir) << s.year;
        EXPECT_EQ(f.Table.DatabaseName(), s.databaseName) << s.year;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(FormTest, AYearInNeitherPlaceIsReportedOnceAndLeavesTheTableClosed) {
    writeTable(cwd() / "KESP01.DBF", groups(1, 2));
    writeTable(cwd() / "KESP04.DBF", groups(1, 2));
    TKespForm& f = create();
    f.AarCombo->setItemIndex(5);
    chooseYear("2003");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(captions[0], "Zadazuru");
    EXPECT_NE(messages[0].find("KESP03.DBF"), std::string::npos) << messages[0];
    EXPECT_FALSE(f.Table.Active());
    EXPECT_EQ(f.Table.TableName(), "KESP03.DBF");
    EXPECT_EQ(f.Table.DatabaseName(), "K:\\VORUDORU");
    EXPECT_EQ(f.AarCombo->currentText(), "2003");
    EXPECT_EQ(f.DBGrid1->RowCount(), 0);
    // Back to a year that exists: K: first, then the working directory, where it is.
    chooseYear("2004");
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(f.Table.Active());
    EXPECT_EQ(f.Table.DatabaseName(), "");
}

TEST_F(FormTest, ATableWhoseFieldsDoNotFitIsPassedOverForTheOtherPlace) {
    db::DbfFile::create(cwd() / "KESP01.DBF", 0x03, {{"GRNR", 'N', 5, 0}});
    writeTable(fallback() / "KESP01.DBF", groups(5, 2));
    TKespForm& f = create(false);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(openDir(), fallback());
    EXPECT_EQ(f.TableGRNR.AsInteger(), 6);
}

TEST_F(FormTest, AYearChangeKeepsTheCarriedValues) {
    writeTable(cwd() / "KESP01.DBF", groups(20, 3));
    writeTable(cwd() / "KESP02.DBF", groups(1, 1));
    create();
    SisteUke = 7;
    SisteKar = 3;
    chooseYear("2002");
    EXPECT_EQ(GruppeNr, 22);
    EXPECT_EQ(SisteUke, 7);
    EXPECT_EQ(SisteKar, 3);
}

}  // namespace
