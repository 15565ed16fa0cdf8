#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/db/codepage.h"
#include "platform/db/dbffile.h"
#include "platform/db/table.h"
#include "platform/rtl/datetime.h"
#include "support/table_in_dir.h"
#include "support/tempdir.h"
#include "tests/platform/db/file_fixture.h"
#include "tests/tools/run_tool.h"

namespace {

class DbfTool : public ::testing::Test {
  protected:
    testsupport::TempDir tmp;
    toolrun::Result run(const std::vector<std::string>& args) {
        return toolrun::run(KESP_DBF_TOOL, args, tmp.path());
    }

    // A small table with one record of each kind of cell the CSV must get right.
    std::filesystem::path knownFile() {
        const auto p = tmp / "KJENT.DBF";
        db::DbfFile::create(p, 0x03,
                            {{"NAVN", 'C', 20, 0},
                             {"TALL", 'N', 8, 2},
                             {"DATO", 'D', 8, 0},
                             {"OK", 'L', 1, 0},
                             {"FLYT", 'F', 10, 3}},
                            db::driverOfCodePage(865));
        auto f = db::DbfFile::open(p, db::OpenMode::Exclusive);
        auto add = [&](std::vector<db::Value> values, bool deleted) {
            auto rec = f->blankRecord();
            for (size_t i = 0; i < values.size(); ++i) f->encode(i, values[i], rec.data());
            if (deleted) rec[0] = '*';
            f->appendRecord(rec.data());
        };
        const int32_t d2001 = static_cast<int32_t>(rtl::EncodeDate(2001, 2, 17));
        const int32_t d1999 = static_cast<int32_t>(rtl::EncodeDate(1999, 12, 31));
        add({db::TextValue{"Sørøya Kveite AS"}, 12.5, db::DateValue{d2001}, true, 1.5}, false);
        add({db::TextValue{"Slettet"}, 1.0, db::DateValue{d2001}, true, 1.0}, true);
        add({db::TextValue{"Havbruk, \"Nord\""}, -3.0, db::Null{}, false, db::Null{}}, false);
        add({db::Null{}, db::Null{}, db::DateValue{d1999}, db::Null{}, 0.0}, false);
        return p;
    }

    std::filesystem::path sampleFile(uint32_t records) {
        const auto p = tmp / "KESP01.DBF";
        const auto r =
            toolrun::run(KESP_SAMPLE_TOOL,
                         {"--year", "2001", "--records", std::to_string(records), p.string()}, tmp.path());
        EXPECT_EQ(r.status, 0) << r.err;
        return p;
    }
};

TEST_F(DbfTool, CsvOfAKnownFile) {
    const auto r = run({"csv", knownFile().string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "NAVN,TALL,DATO,OK,FLYT\r\n"
              "Sørøya Kveite AS,12.50,2001-02-17,T,1.500\r\n"
              "\"Havbruk, \"\"Nord\"\"\",-3.00,,F,\r\n"
              ",,1999-12-31,,0.000\r\n");
    EXPECT_EQ(r.err, "");
}

// What a Norwegian spreadsheet opens by double-click: byte-order mark, semicolons, decimal commas,
// dd.mm.yyyy.
TEST_F(DbfTool, ExcelCsvOfAKnownFile) {
    const auto r = run({"csv", "--excel", knownFile().string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "\xEF\xBB\xBF"
              "NAVN;TALL;DATO;OK;FLYT\r\n"
              "Sørøya Kveite AS;12,50;17.02.2001;T;1,500\r\n"
              "\"Havbruk, \"\"Nord\"\"\";-3,00;;F;\r\n"
              ";;31.12.1999;;0,000\r\n");
    EXPECT_EQ(r.err, "");

    // Text the sheet would run as a formula stays text; a separator inside text is quoted.
    const auto p = tmp / "FORMEL.DBF";
    db::DbfFile::create(p, 0x03, {{"NAVN", 'C', 20, 0}, {"TALL", 'N', 6, 1}});
    {
        auto f = db::DbfFile::open(p, db::OpenMode::Exclusive);
        for (const char* text : {"=1+2", "+47 22 00 00 00", "@SUM(A1)", "-2", "a;b"}) {
            auto rec = f->blankRecord();
            f->encode(0, db::TextValue{text}, rec.data());
            f->encode(1, -0.5, rec.data());
            f->appendRecord(rec.data());
        }
    }
    const auto formulas = run({"csv", "--excel", p.string()});
    ASSERT_EQ(formulas.status, 0) << formulas.err;
    EXPECT_EQ(formulas.out,
              "\xEF\xBB\xBFNAVN;TALL\r\n'=1+2;-0,5\r\n'+47 22 00 00 00;-0,5\r\n'@SUM(A1);-0,5\r\n'-2;-0,5\r\n"
              "\"a;b\";-0,5\r\n");
}

// dBase 7 keeps integers and doubles in binary, sign bit flipped and big-endian, so that bytes sort as
// values.
std::string dbase7Int(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v) ^ 0x80000000u;
    return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
            static_cast<char>(u)};
}

std::string dbase7Double(double v) {
    uint64_t bits = std::bit_cast<uint64_t>(v);
    bits = (bits & 0x8000000000000000ULL) ? ~bits : (bits | 0x8000000000000000ULL);
    std::string out;
    for (int i = 7; i >= 0; --i) out += static_cast<char>(bits >> (8 * i));
    return out;
}

TEST_F(DbfTool, CsvOfNumbersAsOtherProgramsWroteThem) {
    struct Row {
        int32_t integer;
        double real;
        const char* text;  // the N field's 8 bytes
        const char* csv;
    };
    const std::vector<Row> rows = {
        {5000000, 5000000.0, "  1150,5", "5000000,5000000,1150.5"},
        {-5000000, -2.5, "1,150.50", "-5000000,-2.5,1150.50"},
        {2147483647, 9007199254740991.0, "   -0,25", "2147483647,9007199254740991,-0.25"},
        {0, 1e20, "   -3.25", "0,1e+20,-3.25"},
        {-2147483647, 0.1, "12345678", "-2147483647,0.1,12345678"},
    };
    filefixture::Image im;
    im.version = 0x04;
    im.fields = {{"HEL", 'I', 4}, {"DOBBEL", 'O', 8}, {"TALL", 'N', 8, 2}};
    std::string want = "HEL,DOBBEL,TALL\r\n";
    for (const Row& r : rows) {
        im.records.push_back(
            std::string(" ").append(dbase7Int(r.integer)).append(dbase7Double(r.real)).append(r.text));
        want += std::string(r.csv) + "\r\n";
    }
    const auto p = tmp / "TALL7.DBF";
    filefixture::writeFile(p, im.bytes());
    const auto out = run({"csv", p.string()});
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out, want);
}

// Cells as the reader takes their bytes: text ends at a NUL and keeps its leading spaces, numbers keep the
// digits they were written with, impossible dates and unknown logicals are empty; in both forms.
TEST_F(DbfTool, CsvOfOddCellsAsTheReaderTakesThem) {
    struct Row {
        std::string text, number, date, logical;  // C 6, N 5, D 8, L 1
        const char* csv;
        const char* excel;
    };
    const std::vector<Row> rows = {
        {std::string("a\0xyz ", 6), "  +5 ", "20010230", "?", "a,+5,,", "a;+5;;"},
        {"\x9b\x86    ", "  -.5", "00000000", "y", "øå,-.5,,T", "øå;-,5;;T"},
        {"a,\"b  ", "1e3  ", "2001021 ", "n", "\"a,\"\"b\",1e3,,F", "\"a,\"\"b\";1e3;;F"},
        {"      ", "  5. ", "        ", " ", ",5.,,", ";5,;;"},
        {" lead ", "1 000", "20000229", "T", " lead,,2000-02-29,T", " lead;;29.02.2000;T"},
        {"\r\n    ", "abc  ", "19000229", "F", "\"\r\n\",,,F", "\"'\r\n\";;;F"},
        {"a\nb   ", "     ", "        ", " ", "\"a\nb\",,,", "\"a\nb\";;;"},
        {"      ", "-0,25", "        ", " ", ",-0.25,,", ";-0,25;;"},
        {"=1+2  ", "12.50", "19991231", "N", "=1+2,12.50,1999-12-31,F", "'=1+2;12,50;31.12.1999;F"},
    };
    filefixture::Image im;
    im.ldid = db::driverOfCodePage(865);
    im.fields = {{"TEKST", 'C', 6}, {"TALL", 'N', 5, 2}, {"DATO", 'D', 8}, {"OK", 'L', 1}};
    std::string csv = "TEKST,TALL,DATO,OK\r\n", excel = "\xEF\xBB\xBFTEKST;TALL;DATO;OK\r\n";
    for (const Row& r : rows) {
        im.records.push_back(" " + r.text + r.number + r.date + r.logical);
        csv += std::string(r.csv) + "\r\n";
        excel += std::string(r.excel) + "\r\n";
    }
    const auto p = tmp / "RARE.DBF";
    filefixture::writeFile(p, im.bytes());
    const auto plain = run({"csv", p.string()});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, csv);
    const auto sheet = run({"csv", "--excel", p.string()});
    ASSERT_EQ(sheet.status, 0) << sheet.err;
    EXPECT_EQ(sheet.out, excel);
}

// Numbers of more digits than a double holds, and digits padded with NULs, keep the digits they were written
// with, in both forms.
TEST_F(DbfTool, CsvOfLongNumbersAsWritten) {
    struct Row {
        std::string number;  // N 20
        const char* csv;
        const char* excel;
    };
    const std::vector<Row> rows = {
        {" 12345678901234567.5", "12345678901234567.5", "12345678901234567,5"},
        {"00000000000000000012", "00000000000000000012", "00000000000000000012"},
        {"-0.00000000000000001", "-0.00000000000000001", "-0,00000000000000001"},
        {std::string("12.5\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20), "12.5", "12,5"},
    };
    filefixture::Image im;
    im.fields = {{"TALL", 'N', 20, 1}};
    std::string csv = "TALL\r\n", excel = "\xEF\xBB\xBFTALL\r\n";
    for (const Row& r : rows) {
        im.records.push_back(" " + r.number);
        csv += std::string(r.csv) + "\r\n";
        excel += std::string(r.excel) + "\r\n";
    }
    const auto p = tmp / "LANGE.DBF";
    filefixture::writeFile(p, im.bytes());
    const auto plain = run({"csv", p.string()});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, csv);
    const auto sheet = run({"csv", "--excel", p.string()});
    ASSERT_EQ(sheet.status, 0) << sheet.err;
    EXPECT_EQ(sheet.out, excel);
}

// A table of a double-byte page (GBK, language driver 0x4D) reads as its characters, and a character
// the page lacks is refused when written.
TEST_F(DbfTool, CsvOfAChineseTable) {
    filefixture::Image im;
    im.ldid = 0x4D;
    im.fields = {{"NAVN", 'C', 8}};
    im.records = {" \xC4\xE3\xBA\xC3    ", " a,\xB0\xA1    "};
    const auto p = tmp / "KINA.DBF";
    filefixture::writeFile(p, im.bytes());
    const auto out = run({"csv", p.string()});
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out, "NAVN\r\n你好\r\n\"a,啊\"\r\n");
    auto f = db::DbfFile::open(p, db::OpenMode::ReadOnly);
    EXPECT_EQ(f->info().codePage, 936);
    EXPECT_TRUE(f->info().warnings.empty());
    std::vector<uint8_t> rec(f->info().recordLength, ' ');
    f->encode(0, db::TextValue{"好啊"}, rec.data());
    EXPECT_EQ(std::string(rec.begin() + 1, rec.end()), "\xBA\xC3\xB0\xA1    ");
    EXPECT_THROW(f->encode(0, db::TextValue{"안"}, rec.data()), db::EDatabaseError);
    EXPECT_THROW(f->encode(0, db::TextValue{"你好你好你"}, rec.data()), db::EDatabaseError) << "ten bytes";
}

TEST_F(DbfTool, CsvOfASampleTableHasOneLinePerLiveRecord) {
    const auto p = sampleFile(2000);
    auto f = db::DbfFile::open(p, db::OpenMode::ReadOnly);
    size_t live = 0;
    for (uint32_t i = 1; i <= f->recordCount(); ++i) live += !f->isDeleted(i);
    ASSERT_LT(live, f->recordCount());  // the sample does carry deleted records
    const auto r = run({"csv", p.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(toolrun::lineCount(r.out), live + 1);
    EXPECT_EQ(
        r.out.substr(0, r.out.find('\r')),
        "GRNR,UKE,KAR,DATO,TID,MOR,FAR,VOLUM,PBEFRU,FUTBYT,UTBYTT,VRAK,LEVERT,ALTVRAKET,LEVDAT,MOTAKR,PFORVE,"
        "SIGMA,PH,VEKT,DIAMET,TRNSUT,KLDATO,KLTID,HALVKL,KLVARI,ENHET,N28,DEFORM");
}

TEST_F(DbfTool, InfoShowsHeaderCodePageAndFields) {
    const auto r = run({"info", knownFile().string()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* want :
         {"Versjon: 0x03", "Poster i hodet: 4", "Kodetabell: 865", "Språkdriver: 0x66", "Felt: 5",
          "NAVN        C   20   0", "TALL        N    8   2", "FLYT        F   10   3"})
        EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
}

TEST_F(DbfTool, CheckPassesAGoodFileAndNamesWhatIsWrongWithABrokenOne) {
    const auto good = sampleFile(50);
    const auto ok = run({"check", good.string()});
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_NE(ok.out.find("ingen feil"), std::string::npos);

    // Half a record cut off the end: the count disagrees with the size and the EOF byte is gone.
    const auto size = std::filesystem::file_size(good);
    std::filesystem::resize_file(good, size - 100);
    const auto bad = run({"check", good.string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_FALSE(bad.out.empty());
    EXPECT_EQ(bad.err, "");
    // What can still be read is still shown.
    const auto csv = run({"csv", good.string()});
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(toolrun::lineCount(csv.out) > 1, true);
}

TEST_F(DbfTool, UnreadableFilesGiveOneLineOnStderrAndStatusTwo) {
    const auto text = tmp / "TEKST.DBF";
    std::ofstream(text) << "Dette er ingen tabell, bare tekst som er lang nok til et hode og litt til.";
    const auto empty = tmp / "TOM.DBF";
    std::ofstream{empty};
    const auto dir = tmp / "MAPPE.DBF";
    std::filesystem::create_directory(dir);
    std::vector<std::filesystem::path> files = {tmp / "FINNES_IKKE.DBF", text, empty, dir};
    const auto corpus = testsupport::corpusDir();
    if (!corpus.empty()) files.push_back(corpus / "infused_dbase_02.dbf");  // dBase II: another layout
    for (const auto& p : files) {
        for (const char* cmd : {"info", "csv", "check"}) {
            SCOPED_TRACE(std::string(cmd) + " " + p.string());
            const auto r = run({cmd, p.string()});
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(toolrun::lineCount(r.err), 1u) << r.err;
            EXPECT_NE(r.err.find(p.filename().string()), std::string::npos) << r.err;
            if (std::string(cmd) != "csv") {
                EXPECT_EQ(r.out, "");
            }
        }
    }
}

TEST_F(DbfTool, UsageErrorsExitTwo) {
    const std::vector<std::vector<std::string>> cases = {{},
                                                         {"info"},
                                                         {"vis", "x.dbf"},
                                                         {"csv", "a", "b"},
                                                         {"info", "--excel", "x.dbf"},
                                                         {"csv", "x.dbf", "--excel"}};
    for (const auto& args : cases) {
        const auto r = run(args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_NE(r.err.find("Bruk: kesp-dbf"), std::string::npos);
    }
}

TEST_F(DbfTool, EveryCorpusFileIsReadOrRefusedWithoutACrash) {
    KESP_SKIP_WITHOUT_CORPUS();
    const auto corpus = testsupport::corpusDir();
    for (const auto& e : std::filesystem::directory_iterator(corpus)) {
        if (e.path().extension() == ".md") continue;
        for (const char* cmd : {"info", "csv", "check"}) {
            SCOPED_TRACE(std::string(cmd) + " " + e.path().filename().string());
            const auto r = run({cmd, e.path().string()});
            ASSERT_GE(r.status, 0) << "killed by a signal: " << r.err;
            EXPECT_LE(r.status, 2);
            if (r.status == 2) {
                EXPECT_EQ(toolrun::lineCount(r.err), 1u) << r.err;
            }
        }
    }
}

}  // namespace

namespace {

// Tags added to a sample table through the dataset, as the program adds them.
void addTags(const std::filesystem::path& p, const std::vector<std::string>& names) {
    db::TTable t;
    testsupport::nameFile(t, p);
    t.setExclusive(true);
    t.Open();
    for (const auto& n : names) t.AddIndex(n, n, {});
}

uint32_t le32At(std::fstream& io, std::streamoff at) {
    uint8_t b[4] = {};
    io.seekg(at);
    io.read(reinterpret_cast<char*>(b), 4);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

TEST_F(DbfTool, InfoListsTheTagsAndCheckSaysWhichTagIsWrong) {
    const auto p = sampleFile(50);
    addTags(p, {"DATO", "MOR"});
    const auto info = run({"info", p.string()});
    ASSERT_EQ(info.status, 0) << info.err;
    for (const char* want : {"Indeksfil: KESP01.MDX", "Indekser: 2", "DATO       nøkkel DATO",
                             "type D  nøkler 50", "MOR        nøkkel MOR", "type N  nøkler 50"})
        EXPECT_NE(info.out.find(want), std::string::npos) << want << "\n" << info.out;
    const auto ok = run({"check", p.string()});
    EXPECT_EQ(ok.status, 0) << ok.out;

    // The second tag's only leaf (its root: 50 keys fit one node) names its first record twice.
    {
        std::fstream io(tmp / "KESP01.MDX", std::ios::binary | std::ios::in | std::ios::out);
        const uint32_t header = le32At(io, 544 + 32);
        const uint32_t root = le32At(io, static_cast<std::streamoff>(header) * 512);
        const uint32_t second = le32At(io, static_cast<std::streamoff>(root) * 512 + 8 + 16);
        uint8_t b[4] = {static_cast<uint8_t>(second), static_cast<uint8_t>(second >> 8), 0, 0};
        io.seekp(static_cast<std::streamoff>(root) * 512 + 8);
        io.write(reinterpret_cast<const char*>(b), 4);
    }
    const auto bad = run({"check", p.string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("Indeksen MOR i KESP01.MDX mangler 1 post"), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find("Indeksen MOR i KESP01.MDX har 1 post(er) mer enn én gang"), std::string::npos)
        << bad.out;
    EXPECT_EQ(bad.out.find("Indeksen DATO"), std::string::npos) << bad.out;
}

}  // namespace
