// kesp-dbf xlsx read back by two independent readers: openpyxl for each cell's type, value and format, and
// LibreOffice converting the workbook to CSV as the cells are shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/db/codepage.h"
#include "platform/db/dbffile.h"
#include "platform/rtl/datetime.h"
#include "support/tempdir.h"
#include "tests/tools/run_tool.h"

namespace {

// command -v is answered by the shell that system starts, and its status is 0 only when the name
// is found.
bool have(const std::string& command) {
    return std::system(("command -v " + command + " >/dev/null 2>&1").c_str()) == 0;
}

// Asks the same interpreter that later runs the script, so an openpyxl installed for another
// Python does not count.
bool haveOpenpyxl() {
    return std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") == 0;
}

class XlsxTool : public ::testing::Test {
  protected:
    void SetUp() override {
#ifndef KESP_HAVE_XLSX
        // A skip in SetUp keeps the test body from running, so a build without the library reports
        // skipped tests instead of failed ones.
        GTEST_SKIP() << "kesp-dbf er bygd uten libxlsxwriter (libxlsxwriter-dev; scripts/deps.sh)";
#endif
    }
    testsupport::TempDir tmp;
    toolrun::Result run(const std::vector<std::string>& args) {
        return toolrun::run(KESP_DBF_TOOL, args, tmp.path());
    }

    // The spreadsheet's traps: text that looks like a date, a number or a formula, an apostrophe first,
    // Norwegian letters, an escape the sheet format would decode; numbers under the grid's formats.
    std::filesystem::path knownYear() {
        const auto p = tmp / "KESP01.DBF";
        // The table is created in code page 1252 while the values are given as UTF-8, so the
        // Norwegian letters are converted on the way in and must be converted back in the
        // workbook.
        db::DbfFile::create(p, 0x03,
                            {{"MOTAKR", 'C', 30, 0},
                             {"VOLUM", 'N', 8, 1},
                             {"PBEFRU", 'N', 6, 2},
                             {"SIGMA", 'N', 8, 3},
                             {"DATO", 'D', 8, 0},
                             {"ALTVRAKET", 'L', 1, 0}},
                            db::driverOfCodePage(1252));
        // The exclusive handle is released when the function returns, before the tool opens the
        // table from its own process.
        auto f = db::DbfFile::open(p, db::OpenMode::Exclusive);
        const int32_t day = static_cast<int32_t>(rtl::EncodeDate(2001, 3, 4));
        auto add = [&](std::vector<db::Value> values, bool deleted = false) {
            // Starts from a blank record, so any field not given a value stays empty.
            auto rec = f->blankRecord();
            for (size_t i = 0; i < values.size(); ++i) f->encode(i, values[i], rec.data());
            // Marks the record as deleted in its first byte. The one marked so, "Gammel", is
            // missing from both expected listings below.
            if (deleted) rec[0] = '*';
            f->appendRecord(rec.data());
        };
        add({db::TextValue{"03.04"}, 12345.6, 85.5, 1.25, db::DateValue{day}, true});
        add({db::TextValue{"=1+1"}, 1234.4, 90.0, 0.0, db::DateValue{day + 1}, false});
        add({db::TextValue{"Gammel"}, 1.0, 1.0, 1.0, db::DateValue{day}, true}, true);
        add({db::TextValue{"'Sørøya Kveite"}, db::Null{}, db::Null{}, db::Null{}, db::Null{}, db::Null{}});
        // A sheet reader turns _x0041_ into the letter A unless its first underscore is itself
        // escaped, as _x005F_. The text 1e5 must not become the number 100000.
        add({db::TextValue{"1e5 _x0041_"}, 0.0, 100.0, -2.5, db::DateValue{day}, db::Null{}});
        return p;
    }
};

TEST_F(XlsxTool, CellsKeepTheirTypesFormatsAndText) {
    if (!haveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl mangler (scripts/deps.sh installerer det)";
    const auto book = tmp / "KESP01.xlsx";
    const auto r = run({"xlsx", knownYear().string(), "-o", book.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // One line per cell, row by row: type, value, number format; then the sheet's own settings.
    const auto script = tmp / "les.py";
    {
        // The stream is a temporary that closes at the end of the statement, so the script is
        // complete on disk before Python starts. %r puts quotes around text, which tells '03.04'
        // from a number, and chr(64 + c) gives column letters up to Z.
        std::ofstream(script) << R"(import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
print(len(wb.worksheets), ws.title, ws.freeze_panes)
print(" ".join(str(ws.cell(1, c).font.b) for c in range(1, ws.max_column + 1)))
print(" ".join("%d" % ws.column_dimensions[chr(64 + c)].width for c in range(1, ws.max_column + 1)))
for row in ws.iter_rows(min_row=1, max_row=ws.max_row):
    print(" | ".join("%s:%r:%s" % (c.data_type, c.value, c.number_format) for c in row))
)";
    }
    const auto out = toolrun::run("/usr/bin/python3", {script.string(), book.string()}, tmp.path());
    ASSERT_EQ(out.status, 0) << out.err;
    // The header is bold and frozen above A2. Numbers keep their full value, 12345.6 under #,##0,
    // because only the format rounds. The percent sign is quoted in its format, so 85.5 is shown
    // as 85.5% and not multiplied by 100. Empty fields have no value and the General format.
    EXPECT_EQ(out.out,
              "1 2001 A2\n"
              "True True True True True True\n"
              "31 11 9 11 11 10\n"
              "s:'MOTAKR':General | s:'VOLUM':General | s:'PBEFRU':General | s:'SIGMA':General | "
              "s:'DATO':General | s:'ALTVRAKET':General\n"
              "s:'03.04':@ | n:12345.6:#,##0 | n:85.5:General\"%\" | n:1.25:0.000 | "
              "d:datetime.datetime(2001, 3, 4, 0, 0):dd.mm.yyyy | b:True:General\n"
              "s:'=1+1':@ | n:1234.4:#,##0 | n:90:General\"%\" | n:0:0.000 | "
              "d:datetime.datetime(2001, 3, 5, 0, 0):dd.mm.yyyy | b:False:General\n"
              "s:\"'Sørøya Kveite\":@ | n:None:General | n:None:General | n:None:General | n:None:General | "
              "n:None:General\n"
              // openpyxl leaves the format's escape of the underscore as stored; LibreOffice reads it.
              "s:'1e5 _x005F_x0041_':@ | n:0:#,##0 | n:100:General\"%\" | n:-2.5:0.000 | "
              "d:datetime.datetime(2001, 3, 4, 0, 0):dd.mm.yyyy | n:None:General\n");
}

TEST_F(XlsxTool, LibreOfficeShowsWhatTheGridShows) {
    if (!have("soffice")) GTEST_SKIP() << "LibreOffice mangler (libreoffice-calc-nogui; scripts/deps.sh)";
    const auto book = tmp / "KESP01.xlsx";
    ASSERT_EQ(run({"xlsx", knownYear().string(), "-o", book.string()}).status, 0);
    // Semicolons, UTF-8, every cell as shown.
    const std::string profile = "file://" + (tmp / "lo-profil").string();
    const auto conv =
        toolrun::run("soffice",
                     {"-env:UserInstallation=" + profile, "--headless", "--convert-to",
                      "csv:Text - txt - csv (StarCalc):59,34,76,1,,0,false,true,true,false,false", "--outdir",
                      tmp.path().string(), book.string()},
                     tmp.path());
    ASSERT_EQ(conv.status, 0) << conv.err;
    // The converter names its output after the workbook. Here the rounding shows: 12345.6 becomes
    // 12,346 and 1234.4 becomes 1,234, while -2.5 is filled out to -2.500. The formula-like text
    // comes out as =1+1, not as 2.
    EXPECT_EQ(toolrun::slurp(tmp / "KESP01.csv"),
              "MOTAKR;VOLUM;PBEFRU;SIGMA;DATO;ALTVRAKET\n"
              "03.04;12,346;85.5%;1.250;04.03.2001;TRUE\n"
              "=1+1;1,234;90%;0.000;05.03.2001;FALSE\n"
              "'Sørøya Kveite;;;;;\n"
              "1e5 _x0041_;0;100%;-2.500;04.03.2001;\n");
}

TEST_F(XlsxTool, RefusesToWriteOverTheTableAndLeavesNoPartOnFailure) {
    const auto table = knownYear();
    // Serves twice: for the table itself and later for the copy, which has the same bytes.
    const std::string before = toolrun::slurp(table);
    auto r = run({"xlsx", table.string(), "-o", table.string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("kesp-dbf: "), std::string::npos) << r.err;
    EXPECT_EQ(toolrun::slurp(table), before);
    // Nor over anything named as a table or an index is.
    r = run({"xlsx", table.string(), "-o", (tmp / "ANNEN.MDX").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(std::filesystem::exists(tmp / "ANNEN.MDX"));
    // Nor over a copy of a table under another name.
    std::filesystem::copy_file(table, tmp / "kopi.xlsx");
    // The name is a proper one for a workbook, so only the contents can tell that a table would be
    // overwritten.
    EXPECT_EQ(run({"xlsx", table.string(), "-o", (tmp / "kopi.xlsx").string()}).status, 2);
    EXPECT_EQ(toolrun::slurp(tmp / "kopi.xlsx"), before);

    // The directory is missing, so here the writing itself fails and not a check on the target.
    r = run({"xlsx", table.string(), "-o", (tmp / "finnes-ikke" / "ark.xlsx").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(toolrun::lineCount(r.err), 1u) << r.err;
    // A file with .ny- in its name would be a leftover. The directory is searched last, so the
    // refusals above are covered along with the failed write.
    for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
        EXPECT_EQ(e.path().filename().string().find(".ny-"), std::string::npos) << e.path();
}

}  // namespace
