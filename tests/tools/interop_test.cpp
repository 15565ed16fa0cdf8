// Our tables held against an outside dBase reader and writer: the Perl module XBase (libdbd-xbase-perl).
// The scripts in interop/ print what XBase reads in the form of `kesp-dbf csv`, and make tables with it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/db/check.h"
#include "platform/db/codepage.h"
#include "platform/db/dbffile.h"
#include "platform/rtl/datetime.h"
#include "support/tempdir.h"
#include "tests/tools/run_tool.h"

namespace {

namespace fs = std::filesystem;

const std::string kScripts = std::string(KESP_SOURCE_DIR) + "/tests/tools/interop/";

// Empty when perl and the modules are there; otherwise why not.
const std::string& xbaseMissing() {
    static const std::string why = [] {
        const int rc = std::system("perl -MXBase -MEncode -e 1 >/dev/null 2>&1");
        return rc == 0 ? std::string()
                       : std::string("perl with the XBase module is missing (Debian: libdbd-xbase-perl)");
    }();
    return why;
}

db::DateValue date(int y, int m, int d) {
    return db::DateValue{static_cast<int32_t>(rtl::EncodeDate(y, m, d))};
}

std::string bytesOf(const fs::path& p) {
    return toolrun::slurp(p);
}

class Interop : public ::testing::Test {
  protected:
    testsupport::TempDir tmp;

    void SetUp() override {
        if (!xbaseMissing().empty()) GTEST_SKIP() << xbaseMissing();
    }

    toolrun::Result perl(const std::string& script, std::vector<std::string> args) {
        args.insert(args.begin(), kScripts + script);
        return toolrun::run("perl", args, tmp.path());
    }
    std::string xbaseCsv(const fs::path& p) {
        const auto r = perl("read.pl", {"csv", p.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
    // "records N\ndeleted R1 R2 ...\n" as XBase sees the file.
    std::string xbaseDeleted(const fs::path& p) {
        const auto r = perl("read.pl", {"deleted", p.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
    std::string ourCsv(const fs::path& p) {
        const auto r = toolrun::run(KESP_DBF_TOOL, {"csv", p.string()}, tmp.path());
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
    static std::string ourDeleted(const fs::path& p) {
        auto f = db::DbfFile::open(p, db::OpenMode::ReadOnly);
        std::string s = "records " + std::to_string(f->recordCount()) + "\ndeleted";
        for (uint32_t i = 1; i <= f->recordCount(); ++i)
            if (f->isDeleted(i)) s.append(" ").append(std::to_string(i));
        return s + "\n";
    }
    // A table made by XBase from layout (see write.pl), texts in the code page of driver.
    fs::path xbaseTable(const std::string& name, const std::string& layout, const std::string& driver,
                        const std::string& version = "0x03") {
        const fs::path layoutFile = tmp / (name + ".layout");
        std::ofstream(layoutFile, std::ios::binary) << layout;
        const fs::path p = tmp / name;
        const auto r = perl("write.pl", {p.string(), layoutFile.string(), driver, version});
        EXPECT_EQ(r.status, 0) << r.err;
        return p;
    }
};

TEST_F(Interop, SampleTableReadsTheSameInXBase) {
    const fs::path p = tmp / "KESP01.DBF";
    const auto made = toolrun::run(
        KESP_SAMPLE_TOOL, {"--year", "2001", "--records", "500", "--seed", "7", p.string()}, tmp.path());
    ASSERT_EQ(made.status, 0) << made.err;

    const std::string ours = ourCsv(p);
    // The sample must reach the cases that matter: cp865 letters and deleted records.
    ASSERT_NE(ours.find("ø"), std::string::npos);
    ASSERT_NE(ours.find("Å"), std::string::npos);
    EXPECT_EQ(xbaseCsv(p), ours);
    const std::string deleted = ourDeleted(p);
    ASSERT_NE(deleted, "records 500\ndeleted\n");
    EXPECT_EQ(xbaseDeleted(p), deleted);
}

TEST_F(Interop, AnAppendCutOffByACrashReadsTheSameInXBaseOnceOpenedForWriting) {
    // What a crash between the record and the header leaves: a record past the count, no end-of-file byte.
    const fs::path p = tmp / "KESP01.DBF";
    db::DbfFile::create(p, 0x03, {{"NAVN", 'C', 8, 0}, {"NR", 'N', 4, 0}});
    {
        auto f = db::DbfFile::open(p, db::OpenMode::Shared);
        for (const char* name : {"Ola", "Kari", "Per"}) {
            auto rec = f->blankRecord();
            f->encode(0, db::TextValue{name}, rec.data());
            f->appendRecord(rec.data());
        }
    }
    std::string bytes = bytesOf(p);
    bytes[4] = 2;
    bytes.pop_back();
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_NE(xbaseDeleted(p), ourDeleted(p)) << "the readers agreed before the repair";

    db::DbfFile::open(p, db::OpenMode::Shared);
    EXPECT_EQ(xbaseDeleted(p), "records 3\ndeleted\n");
    EXPECT_EQ(xbaseCsv(p), ourCsv(p));
    EXPECT_TRUE(db::checkTableFile(p).empty());
}

struct OurFlavour {
    uint8_t version;
    int codePage;
    uint32_t longText;  // the widest text field the version allows (FoxPro goes past 255)
};

void PrintTo(const OurFlavour& c, std::ostream* os) {
    *os << "version " << int(c.version) << ", code page " << c.codePage << ", text width " << c.longText;
}

class OurWrites : public Interop, public ::testing::WithParamInterface<OurFlavour> {};

// Edge values of every kind we write, read back by XBase and by kesp-dbf alike.
TEST_P(OurWrites, EdgeValuesReadTheSameInXBase) {
    const OurFlavour c = GetParam();
    const fs::path p = tmp / "KANT.DBF";
    db::DbfFile::create(p, c.version,
                        {{"NAVN", 'C', 12, 0},
                         {"TALL", 'N', 8, 2},
                         {"HEL", 'N', 5, 0},
                         {"FLYT", 'F', 12, 4},
                         {"DATO", 'D', 8, 0},
                         {"OK", 'L', 1, 0},
                         {"LANG", 'C', c.longText, 0}},
                        db::driverOfCodePage(c.codePage));
    const std::string longText = "Å" + std::string(c.longText - 2, '-') + "ø";
    {
        auto f = db::DbfFile::open(p, db::OpenMode::Exclusive);
        auto add = [&](std::vector<db::Value> values, bool deleted) {
            auto rec = f->blankRecord();
            for (size_t i = 0; i < values.size(); ++i) f->encode(i, values[i], rec.data());
            if (deleted) rec[0] = '*';
            f->appendRecord(rec.data());
        };
        add({db::TextValue{"æøåÆØÅüéß"}, 99999.99, 99999.0, 1234567.0625, date(2001, 2, 17), true,
             db::TextValue{longText}},
            false);
        add({db::TextValue{"Bort"}, 1.0, 1.0, 1.0, date(2001, 1, 1), true, db::Null{}}, true);
        add({db::TextValue{"a,\"b\""}, -9999.99, -9999.0, -0.0001, date(1999, 12, 31), false,
             db::TextValue{" innrykk"}},
            false);
        add({db::Null{}, 0.0, 0.0, 0.0, date(2000, 2, 29), db::Null{}, db::Null{}}, false);
        add({db::TextValue{"123456789012"}, db::Null{}, db::Null{}, db::Null{}, db::Null{}, false,
             db::Null{}},
            false);
    }
    const std::string expected =
        "NAVN,TALL,HEL,FLYT,DATO,OK,LANG\r\n"
        "æøåÆØÅüéß,99999.99,99999,1234567.0625,2001-02-17,T," +
        longText +
        "\r\n"
        "\"a,\"\"b\"\"\",-9999.99,-9999,-0.0001,1999-12-31,F, innrykk\r\n"
        ",0.00,0,0.0000,2000-02-29,,\r\n"
        "123456789012,,,,,F,\r\n";
    EXPECT_EQ(xbaseCsv(p), expected);
    EXPECT_EQ(ourCsv(p), expected);
    EXPECT_EQ(xbaseDeleted(p), "records 5\ndeleted 2\n");
}

INSTANTIATE_TEST_SUITE_P(Versions, OurWrites,
                         ::testing::Values(OurFlavour{0x03, 865, 254}, OurFlavour{0x8B, 1252, 254},
                                           OurFlavour{0x03, 850, 254}, OurFlavour{0x30, 1252, 300}),
                         [](const auto& info) {
                             char name[32];
                             std::snprintf(name, sizeof name, "v%02X_cp%d", info.param.version,
                                           info.param.codePage);
                             return std::string(name);
                         });

// Fields and records for write.pl; the text is chosen so that every code page here can hold it.
const std::string kXBaseLayout =
    "NAVN:C:20:0\tTALL:N:8:2\tHEL:N:5:0\tDATO:D:8:0\tOK:L:1:0\tLANG:C:300:0\n"
    "live\tSørøya Kveite, \"Å\"\t12.5\t99999\t20010217\tT\tÆ" +
    std::string(298, 'x') +
    "æ\n"
    "deleted\tBort\t1\t1\t20010101\tT\t\n"
    "live\t æøå\t-3.25\t-9999\t19991231\tF\t\n"
    "live\t\t0\t0\t\t\t\n"
    "live\t\t\t\t\t\t\n";
const std::string kXBaseCsv =
    "NAVN,TALL,HEL,DATO,OK,LANG\r\n"
    "\"Sørøya Kveite, \"\"Å\"\"\",12.50,99999,2001-02-17,T,Æ" +
    std::string(298, 'x') +
    "æ\r\n"
    " æøå,-3.25,-9999,1999-12-31,F,\r\n"
    ",0.00,0,,,\r\n"
    ",,,,,\r\n";

struct XBaseDriver {
    const char* byte;     // write.pl's DRIVER
    int codePage;         // what our engine must take it for
    const char* version;  // XBase writes dBase III descriptors whatever the version byte says
};

class XBaseWrites : public Interop, public ::testing::WithParamInterface<XBaseDriver> {};

TEST_P(XBaseWrites, WeReadWhatXBaseWrote) {
    const fs::path p = xbaseTable("XBASE.DBF", kXBaseLayout, GetParam().byte, GetParam().version);
    EXPECT_EQ(ourCsv(p), kXBaseCsv);
    EXPECT_EQ(ourDeleted(p), "records 5\ndeleted 2\n");
    auto f = db::DbfFile::open(p, db::OpenMode::ReadOnly);
    EXPECT_EQ(f->info().codePage, GetParam().codePage);
    // An empty logical is '?' from XBase: unknown, not false.
    EXPECT_TRUE(db::isNull(f->decode(4, f->record(4))));
    const auto check = toolrun::run(KESP_DBF_TOOL, {"check", p.string()}, tmp.path());
    EXPECT_EQ(check.status, 0) << check.out << check.err;
}

INSTANTIATE_TEST_SUITE_P(Drivers, XBaseWrites,
                         ::testing::Values(XBaseDriver{"0x66", 865, "0x03"}, XBaseDriver{"0x02", 850, "0x8B"},
                                           XBaseDriver{"0x57", 1252, "0x30"},
                                           XBaseDriver{"0x00", 1252, "0xF5"}),
                         [](const auto& info) {
                             return "v" + std::string(info.param.version + 2) + "_driver" +
                                    std::string(info.param.byte + 2);
                         });

// Another program's appends to one of our tables: we read them, and what was there reads as before.
TEST_F(Interop, WeReadXBaseAppendsToOurTable) {
    const fs::path p = tmp / "KESP01.DBF";
    const auto made = toolrun::run(
        KESP_SAMPLE_TOOL, {"--year", "2001", "--records", "50", "--seed", "7", p.string()}, tmp.path());
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string before = ourCsv(p);
    const fs::path rows = tmp / "rows";
    std::ofstream(rows, std::ios::binary)
        << "live\t9999\t1\t2\t20011231\t12:00\t100001\t900001\t850.5\t95.25\t\t\t\t\tT\t\tÆrøy Havbruk\n"
           "deleted\t9998\n";
    const auto r = perl("write.pl", {p.string(), rows.string(), "append"});
    ASSERT_EQ(r.status, 0) << r.err;

    EXPECT_EQ(ourCsv(p), before + "9999,1,2,2001-12-31,12:00,100001,900001,850.5,95.25,,,,,T,,Ærøy Havbruk" +
                             std::string(13, ',') + "\r\n");
    const std::string deleted = ourDeleted(p);
    EXPECT_EQ(deleted.substr(0, deleted.find('\n')), "records 52");
    EXPECT_EQ(deleted.substr(deleted.size() - 4), " 52\n");
}

// The first record of a table that XBase made empty: our append replaces the EOF byte that follows the
// header and writes one after the record.
TEST_F(Interop, OurFirstRecordInAnEmptyXBaseTable) {
    const fs::path p = xbaseTable("TOM.DBF", "NAVN:C:10:0\tHEL:N:4:0\n", "0x66");
    const std::string before = bytesOf(p);
    uint32_t headerLength = 0;
    {
        auto f = db::DbfFile::open(p, db::OpenMode::Shared);
        headerLength = f->info().headerLength;
        ASSERT_EQ(before.size(), headerLength + 1u);
        auto rec = f->blankRecord();
        f->encode(0, db::TextValue{"Første"}, rec.data());
        f->encode(1, -123.0, rec.data());
        EXPECT_EQ(f->appendRecord(rec.data()), 1u);
    }
    EXPECT_EQ(xbaseCsv(p), "NAVN,HEL\r\nFørste,-123\r\n");
    const std::string after = bytesOf(p);
    EXPECT_EQ(after.substr(headerLength), std::string(" F\x9Brste    -123\x1A"));
    EXPECT_EQ(after.substr(8, headerLength - 8), before.substr(8, headerLength - 8));
}

// XBase appends while we hold the table open: refresh shows its record, and our next append goes after it
// even before any refresh, so neither program's record is lost.
TEST_F(Interop, AppendsInterleaveWithXBase) {
    const fs::path p = xbaseTable("DELT.DBF", "NAVN:C:10:0\tHEL:N:4:0\nlive\tFørst\t1\n", "0x66");
    const fs::path rows = tmp / "rows";
    auto xbaseAppends = [&](const std::string& row) {
        std::ofstream(rows, std::ios::binary) << row;
        const auto r = perl("write.pl", {p.string(), rows.string(), "append"});
        ASSERT_EQ(r.status, 0) << r.err;
    };
    auto f = db::DbfFile::open(p, db::OpenMode::Shared);
    ASSERT_EQ(f->recordCount(), 1u);
    auto ours = [&](const std::string& name, double n) {
        auto rec = f->blankRecord();
        f->encode(0, db::TextValue{name}, rec.data());
        f->encode(1, n, rec.data());
        return f->appendRecord(rec.data());
    };

    xbaseAppends("live\tAndre\t2\n");
    f->refresh();
    ASSERT_EQ(f->recordCount(), 2u);
    EXPECT_EQ(f->decode(0, f->record(2)), db::Value(db::TextValue{"Andre"}));

    xbaseAppends("live\tTredje\t3\n");
    EXPECT_EQ(ours("Fjerde", 4), 4u);
    xbaseAppends("live\tFemte\t5\n");
    EXPECT_EQ(ours("Sjette", 6), 6u);

    EXPECT_EQ(xbaseCsv(p),
              "NAVN,HEL\r\nFørst,1\r\nAndre,2\r\nTredje,3\r\nFjerde,4\r\nFemte,5\r\nSjette,6\r\n");
    EXPECT_EQ(xbaseDeleted(p), "records 6\ndeleted\n");
}

// Our engine changes, deletes and appends in a table XBase made: XBase reads the result, and every byte we
// had no reason to touch is as XBase left it.
TEST_F(Interop, OurWritesKeepAnXBaseTableValid) {
    const fs::path p = xbaseTable("XBASE.DBF", kXBaseLayout, "0x66");
    const std::string before = bytesOf(p);
    uint32_t headerLength = 0, recordLength = 0;
    {
        auto f = db::DbfFile::open(p, db::OpenMode::Shared);
        headerLength = f->info().headerLength;
        recordLength = f->info().recordLength;
        ASSERT_EQ(f->recordCount(), 5u);

        ASSERT_TRUE(f->lockRecord(1));
        std::vector<uint8_t> rec(f->record(1), f->record(1) + recordLength);
        f->encode(0, db::TextValue{"Ærlig Ågård"}, rec.data());
        f->encode(1, -7.5, rec.data());
        f->encode(4, false, rec.data());
        f->writeRecord(1, rec.data());
        f->unlockRecord(1);

        ASSERT_TRUE(f->lockRecord(3));
        std::vector<uint8_t> gone(f->record(3), f->record(3) + recordLength);
        gone[0] = '*';
        f->writeRecord(3, gone.data());
        f->unlockRecord(3);

        auto added = f->blankRecord();
        f->encode(0, db::TextValue{"Ny på slutten"}, added.data());
        f->encode(2, 42.0, added.data());
        f->encode(3, date(2002, 3, 4), added.data());
        f->encode(4, true, added.data());
        EXPECT_EQ(f->appendRecord(added.data()), 6u);
    }

    EXPECT_EQ(xbaseCsv(p),
              "NAVN,TALL,HEL,DATO,OK,LANG\r\n"
              "Ærlig Ågård,-7.50,99999,2001-02-17,F,Æ" +
                  std::string(298, 'x') +
                  "æ\r\n"
                  ",0.00,0,,,\r\n"
                  ",,,,,\r\n"
                  "Ny på slutten,,42,2002-03-04,T,\r\n");
    EXPECT_EQ(xbaseDeleted(p), "records 6\ndeleted 2 3\n");

    const std::string after = bytesOf(p);
    ASSERT_EQ(after.size(), headerLength + 6u * recordLength + 1);
    EXPECT_EQ(after.back(), '\x1A');
    EXPECT_EQ(after.substr(4, 4), std::string("\x06\0\0\0", 4));
    // Past the date and the count, the header is XBase's own.
    EXPECT_EQ(after.substr(0, 1), before.substr(0, 1));
    EXPECT_EQ(after.substr(8, headerLength - 8), before.substr(8, headerLength - 8));
    auto record = [&](const std::string& file, uint32_t recno) {
        return file.substr(headerLength + (recno - 1) * recordLength, recordLength);
    };
    for (uint32_t untouched : {2u, 4u, 5u})
        EXPECT_EQ(record(after, untouched), record(before, untouched)) << "record " << untouched;
    // In the changed records, only the flag and the fields we set differ; HEL, DATO and LANG of record 1
    // and every field of record 3 are XBase's bytes.
    EXPECT_EQ(record(after, 1).substr(29, 13), record(before, 1).substr(29, 13));
    EXPECT_EQ(record(after, 1).substr(43), record(before, 1).substr(43));
    EXPECT_EQ(record(after, 3).substr(1), record(before, 3).substr(1));
}

// RFC 4180 rows as both readers print them (CRLF after each row).
std::vector<std::vector<std::string>> parseCsv(const std::string& s) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quoted) {
            if (c != '"')
                cell += c;
            else if (i + 1 < s.size() && s[i + 1] == '"')
                cell += s[++i];
            else
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(std::move(cell));
            cell.clear();
        } else if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            row.push_back(std::move(cell));
            cell.clear();
            rows.push_back(std::move(row));
            row.clear();
            ++i;
        } else {
            cell += c;
        }
    }
    return rows;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Perl's code pages have no character for a few bytes (0x81 in 1252...) and give U+FFFD; ours pass them as
// the C1 controls, as Windows does.
bool lacksByte(const std::string& xbaseText) {
    return xbaseText.find("\xEF\xBF\xBD") != std::string::npos;
}

class CorpusInterop : public Interop, public ::testing::WithParamInterface<const char*> {};

// Real files of other programs, read by XBase and by us: every text, number, date and logical agrees, save
// where XBase does not read the value at all (a NUL-filled text, a byte its code page lacks, a number
// with a comma, which Perl stops at).
TEST_P(CorpusInterop, ValuesAgreeWithXBase) {
    KESP_SKIP_WITHOUT_CORPUS();
    const fs::path p = testsupport::copyFromCorpus(GetParam(), tmp.path());
    auto f = db::DbfFile::open(p, db::OpenMode::ReadOnly);
    const db::HeaderInfo& h = f->info();
    const auto xr = perl("read.pl", {"csv", p.string(), "cp" + std::to_string(h.codePage)});
    ASSERT_EQ(xr.status, 0) << xr.err;
    const auto theirs = parseCsv(xr.out);
    const auto ours = parseCsv(ourCsv(p));
    ASSERT_FALSE(theirs.empty());
    ASSERT_EQ(theirs.size(), ours.size());

    // Our live records in file order, to reach the bytes behind each of our rows.
    std::vector<uint32_t> live;
    for (uint32_t i = 1; i <= f->recordCount(); ++i)
        if (!f->isDeleted(i)) live.push_back(i);
    ASSERT_EQ(live.size() + 1, ours.size());

    size_t ourColumn = 0;
    for (size_t fi = 0; fi < h.fields.size(); ++fi) {
        const db::FieldDef& fd = h.fields[fi];
        if (fd.system) continue;
        const size_t col = ourColumn++;
        if (std::string("CNFDL").find(fd.type) == std::string::npos) continue;
        // XBase gives every field of the file in order, system ones too (names may repeat).
        const size_t theirColumn = fi;
        ASSERT_LT(theirColumn, theirs[0].size()) << fd.name;
        if (!lacksByte(theirs[0][theirColumn])) {
            ASSERT_EQ(upper(theirs[0][theirColumn]), upper(fd.name));
        }
        for (size_t r = 1; r < ours.size(); ++r) {
            const std::string& their = theirs[r].at(theirColumn);
            std::string our = ours[r].at(col);
            const uint8_t* rec = f->record(live[r - 1]);
            const std::string raw(reinterpret_cast<const char*>(rec + fd.offset), fd.length);
            if (fd.type == 'C' && (their.find('\0') != std::string::npos || lacksByte(their))) continue;
            if (fd.type == 'N' || fd.type == 'F') {
                if (raw.find(',') != std::string::npos) continue;
                // Both as the same printf of the number each reader took from the bytes.
                const db::Value v = f->decode(fi, rec);
                if (const double* d = std::get_if<double>(&v)) {
                    char buf[400];
                    std::snprintf(buf, sizeof buf, "%.*f", fd.decimals, *d);
                    our = buf;
                }
            }
            EXPECT_EQ(our, their) << GetParam() << " record " << live[r - 1] << " field " << fd.name
                                  << " bytes \"" << raw << "\"";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, CorpusInterop,
    ::testing::Values("infused_calls.dbf", "infused_contacts.dbf", "infused_cp1251.dbf",
                      "infused_dbase_03.dbf", "infused_dbase_03_cyrillic.dbf", "infused_dbase_30.dbf",
                      "infused_dbase_31.dbf", "infused_dbase_32.dbf", "infused_dbase_83.dbf",
                      "infused_dbase_83_missing_memo.dbf", "infused_dbase_8b.dbf", "infused_dbase_f5.dbf",
                      "infused_polygon.dbf", "infused_setup.dbf", "infused_types.dbf",
                      "php_dBase_dBaseIII.dbf", "php_dBase_dBaseIII_nomemo.dbf", "php_dBase_dBaseIV.dbf",
                      "php_dbf_cbrf_122019N1.dbf", "php_foxpro_1.dbf", "php_foxpro_91.dbf",
                      "php_foxpro_Foxpro2.dbf", "php_foxpro_currency.dbf", "php_foxpro_issue115.dbf",
                      "php_foxpro_pr90.dbf", "php_foxpro_vfp.dbf", "php_foxpro_visual_fox_pro6.dbf",
                      "php_socios.dbf"),
    [](const auto& info) {
        std::string name = info.param;
        name = name.substr(0, name.find('.'));
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

}  // namespace
