/*
 * Runs the sample generator as a process and reads its tables back through DbfFile, first as raw
 * fields and values, then through the report's own season, pair and finding code. Called with a
 * directory it writes one table for each year from 1997 to 2005; called with a year, a record
 * count and a file it writes that single table. The tests cover the layout, the rules between
 * fields within a record and between records, repeatability by seed, exact sizes, and refusals
 * with status 2. Values are fetched by field position, so the order in kFields underlies the
 * numeric indexes used throughout. Tables are written into a temporary directory that belongs to
 * the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/db/check.h"
#include "platform/db/dbffile.h"
#include "platform/rtl/datetime.h"
#include "support/tempdir.h"
#include "tests/tools/run_tool.h"

namespace {

// One column as the table's header should describe it; its place in kFields is part of what is
// expected.
struct ExpectedField {
    const char* name;
    char type;
    uint32_t length;
    uint8_t decimals;
};

// The order counts as well as the contents, since the tests below use these positions: 0 is GRNR,
// 3 DATO, 5 MOR, 7 VOLUM, 12 LEVERT, and 16 to 28 run from PFORVE to DEFORM. Moving a field here
// means changing those indexes too.
constexpr ExpectedField kFields[] = {
    {"GRNR", 'N', 5, 0},   {"UKE", 'N', 3, 0},       {"KAR", 'N', 3, 0},    {"DATO", 'D', 8, 0},
    {"TID", 'C', 5, 0},    {"MOR", 'N', 6, 0},       {"FAR", 'N', 6, 0},    {"VOLUM", 'N', 8, 1},
    {"PBEFRU", 'N', 6, 2}, {"FUTBYT", 'N', 8, 1},    {"UTBYTT", 'N', 8, 1}, {"VRAK", 'N', 8, 1},
    {"LEVERT", 'N', 8, 1}, {"ALTVRAKET", 'L', 1, 0}, {"LEVDAT", 'D', 8, 0}, {"MOTAKR", 'C', 30, 0},
    {"PFORVE", 'N', 6, 2}, {"SIGMA", 'N', 6, 2},     {"PH", 'N', 5, 2},     {"VEKT", 'N', 7, 2},
    {"DIAMET", 'N', 6, 3}, {"TRNSUT", 'N', 6, 2},    {"KLDATO", 'D', 8, 0}, {"KLTID", 'C', 5, 0},
    {"HALVKL", 'D', 8, 0}, {"KLVARI", 'C', 5, 0},    {"ENHET", 'N', 4, 0},  {"N28", 'C', 9, 0},
    {"DEFORM", 'N', 6, 2},
};

// Every record of a table, deleted ones included, as decoded values.
struct Table {
    std::vector<std::vector<db::Value>> rows;
    // Runs parallel to rows: deleted[i] belongs to rows[i].
    std::vector<bool> deleted;
};

// Record numbers start at 1 while rows starts at 0, so record r ends up in rows[r - 1].
Table readAll(const std::filesystem::path& p) {
    auto f = db::DbfFile::open(p, db::OpenMode::ReadOnly);
    Table t;
    for (uint32_t r = 1; r <= f->recordCount(); ++r) {
        const uint8_t* rec = f->record(r);
        // The first byte of a dBASE record is its deletion mark, '*' when deleted, and the fields
        // follow it.
        t.deleted.push_back(rec[0] == '*');
        std::vector<db::Value> row;
        for (size_t i = 0; i < f->info().fields.size(); ++i) row.push_back(f->decode(i, rec));
        t.rows.push_back(std::move(row));
    }
    return t;
}

// std::get throws when the value is null or of another type, which fails the test. Fields that may
// be empty are therefore tested with isNull before this is called.
double num(const db::Value& v) {
    return std::get<double>(v);
}
// Gives the date as a day number on the same scale as rtl::EncodeDate, so dates can be compared
// and subtracted directly. Throws on an empty date, as num does on an empty number.
int32_t day(const db::Value& v) {
    return std::get<db::DateValue>(v).days;
}

// The capture files lie in tmp itself, so tests that go through a whole directory of tables use a
// subdirectory.
class SampleTool : public ::testing::Test {
  protected:
    testsupport::TempDir tmp;
    toolrun::Result run(const std::vector<std::string>& args) {
        return toolrun::run(KESP_SAMPLE_TOOL, args, tmp.path());
    }
};

TEST_F(SampleTool, WritesTheNineYearTablesWithTheRecordsFields) {
    const auto dir = tmp / "sample";
    std::filesystem::create_directory(dir);
    const auto r = run({dir.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (int year = 1997; year <= 2005; ++year) {
        // The name has a two-digit year with its zero kept: 1997 gives KESP97.DBF and 2005 gives
        // KESP05.DBF.
        const std::string name =
            "KESP" + std::string(year % 100 < 10 ? "0" : "") + std::to_string(year % 100) + ".DBF";
        SCOPED_TRACE(name);
        auto f = db::DbfFile::open(dir / name, db::OpenMode::ReadOnly);
        const auto& h = f->info();
        EXPECT_EQ(h.version, 0x03);
        EXPECT_EQ(h.codePage, 865);
        EXPECT_TRUE(h.warnings.empty());
        // Must stop the test on failure, because the loop below indexes kFields by the table's own
        // field count.
        ASSERT_EQ(h.fields.size(), std::size(kFields));
        for (size_t i = 0; i < h.fields.size(); ++i) {
            EXPECT_EQ(h.fields[i].name, kFields[i].name);
            EXPECT_EQ(h.fields[i].type, kFields[i].type) << kFields[i].name;
            EXPECT_EQ(h.fields[i].length, kFields[i].length) << kFields[i].name;
            EXPECT_EQ(h.fields[i].decimals, kFields[i].decimals) << kFields[i].name;
        }
        EXPECT_EQ(h.headerRecordCount, f->recordCount());
        // 80 records is what 20 females with 4 strippings each would give, the lower bounds that
        // the season test sets.
        EXPECT_GT(f->recordCount(), 20u * 4u);
        EXPECT_TRUE(db::checkTableFile(dir / name).empty());
    }
}

TEST_F(SampleTool, YearTablesHoldARealisticSeason) {
    const auto dir = tmp / "sample";
    std::filesystem::create_directory(dir);
    ASSERT_EQ(run({dir.string()}).status, 0);
    // These are gathered over all nine years and checked after the loop, so a single year may lack
    // a deletion or a late entry, but the whole set may not.
    bool sawDeleted = false, sawDiscarded = false, sawDelivered = false, sawLateEntry = false,
         sawRecipientAeoa = false;
    bool sawEmptyOptional = false, sawFilledOptional = false;
    for (int year = 1997; year <= 2005; ++year) {
        const std::string yy = std::string(year % 100 < 10 ? "0" : "").append(std::to_string(year % 100));
        SCOPED_TRACE(year);
        // Deleted records are included, so they must keep the same rules and they count among a
        // female's strippings.
        const Table t = readAll(dir / ("KESP" + yy + ".DBF"));
        const int32_t feb1 = static_cast<int32_t>(rtl::EncodeDate(year, 2, 1));
        const int32_t may31 = static_cast<int32_t>(rtl::EncodeDate(year, 5, 31));
        std::map<double, std::vector<int32_t>> daysOf;  // female -> stripping days
        std::map<double, std::set<double>> tanksOf;
        for (size_t i = 0; i < t.rows.size(); ++i) {
            const auto& v = t.rows[i];
            SCOPED_TRACE(i);
            ASSERT_EQ(num(v[0]), static_cast<double>(i + 1));  // GRNR runs in entry order
            const int32_t d = day(v[3]);
            ASSERT_GE(d, feb1);
            ASSERT_LE(d, may31);
            EXPECT_EQ(num(v[1]), rtl::WeekOfTheYear(d));
            const double tank = num(v[2]);
            EXPECT_GE(tank, 1);
            EXPECT_LE(tank, 12);
            const std::string tid = std::get<db::TextValue>(v[4]).utf8;
            // The length is asserted before the hour is cut out. An hour that does not start with
            // a number makes stoi throw.
            ASSERT_EQ(tid.size(), 5u);
            const int hour = std::stoi(tid.substr(0, 2));
            EXPECT_TRUE(hour >= 8 && hour <= 16) << tid;
            daysOf[num(v[5])].push_back(d);
            tanksOf[num(v[5])].insert(tank);
            // GRNR follows the order of entry, so a date earlier than the previous record's means
            // a stripping that was entered late.
            if (i > 0 && d < day(t.rows[i - 1][3])) sawLateEntry = true;
            // FUTBYT = VOLUM/100*PBEFRU wherever the fertilisation is known and above 0
            if (!db::isNull(v[7]) && !db::isNull(v[8]) && num(v[8]) > 0) {
                // FUTBYT is kept with one decimal, so rounding alone can move it by 0.05; the last
                // thousandth is for floating point. With VOLUM 905.5 and PBEFRU 87.25 the product
                // is 790.04875 and the field holds 790.0.
                EXPECT_NEAR(num(v[9]), num(v[7]) / 100 * num(v[8]), 0.051);
            }
            if (!db::isNull(v[10])) {
                // A filled UTBYTT requires a filled FUTBYT, since num throws on an empty one.
                EXPECT_LE(num(v[10]), num(v[9]));
            }
            if (t.deleted[i]) sawDeleted = true;
            if (!db::isNull(v[13]) && std::get<bool>(v[13])) {
                sawDiscarded = true;
                if (!db::isNull(v[7])) {
                    // When ALTVRAKET is true the whole volume is discarded. Both fields have one
                    // decimal, so they can be compared exactly.
                    EXPECT_EQ(num(v[11]), num(v[7]));
                }
            }
            // Only deliveries above 10 are held to these rules: a date one or two days after
            // stripping, and a named recipient.
            if (!db::isNull(v[12]) && num(v[12]) > 10) {
                sawDelivered = true;
                const int32_t lag = day(v[14]) - d;
                EXPECT_TRUE(lag == 1 || lag == 2) << lag;
                const std::string to = std::get<db::TextValue>(v[15]).utf8;
                EXPECT_FALSE(to.empty());
                // In UTF-8 the letters æ, ø and å, large and small, all begin with the byte C3; ø
                // is C3 B8. Finding it shows that such a letter came through the table's code
                // page.
                if (to.find_first_of("\xC3") != std::string::npos) sawRecipientAeoa = true;
            }
            // The conditional picks which of the two flags to set, so each optional field counts
            // as either empty or filled.
            for (size_t k = 16; k < 29; ++k) (db::isNull(v[k]) ? sawEmptyOptional : sawFilledOptional) = true;
        }
        EXPECT_GE(daysOf.size(), 20u);
        EXPECT_LE(daysOf.size(), 60u);
        for (auto& [female, days] : daysOf) {
            SCOPED_TRACE(female);
            EXPECT_GE(days.size(), 4u);
            EXPECT_LE(days.size(), 16u);
            // Late entries leave the days out of order, and unsorted they would give negative
            // gaps. Sorted days such as 1, 4 and 8 March give gaps of 3 and 4, both allowed.
            std::sort(days.begin(), days.end());
            for (size_t k = 1; k < days.size(); ++k) {
                EXPECT_GE(days[k] - days[k - 1], 3);
                EXPECT_LE(days[k] - days[k - 1], 4);
            }
            EXPECT_EQ(tanksOf[female].size(), 1u);  // a female keeps her tank
        }
    }
    EXPECT_TRUE(sawDeleted);
    EXPECT_TRUE(sawDiscarded);
    EXPECT_TRUE(sawDelivered);
    EXPECT_TRUE(sawLateEntry);
    EXPECT_TRUE(sawRecipientAeoa);
    EXPECT_TRUE(sawEmptyOptional);
    EXPECT_TRUE(sawFilledOptional);
}

TEST_F(SampleTool, SameInputGivesTheSameFiles) {
    const auto a = tmp / "a";
    const auto b = tmp / "b";
    std::filesystem::create_directory(a);
    std::filesystem::create_directory(b);
    ASSERT_EQ(run({a.string()}).status, 0);
    ASSERT_EQ(run({b.string()}).status, 0);
    // A file missing from b reads as an empty string, so it differs from a written table in a
    // instead of being passed over.
    for (const auto& e : std::filesystem::directory_iterator(a))
        EXPECT_EQ(toolrun::slurp(e.path()), toolrun::slurp(b / e.path().filename())) << e.path();
    ASSERT_EQ(run({"--year", "2003", "--records", "300", "--seed", "7", (tmp / "s7.dbf").string()}).status,
              0);
    // Same arguments under another file name: the bytes may depend on the seed but not on the
    // name.
    ASSERT_EQ(run({"--year", "2003", "--records", "300", "--seed", "7", (tmp / "s7b.dbf").string()}).status,
              0);
    ASSERT_EQ(run({"--year", "2003", "--records", "300", "--seed", "8", (tmp / "s8.dbf").string()}).status,
              0);
    EXPECT_EQ(toolrun::slurp(tmp / "s7.dbf"), toolrun::slurp(tmp / "s7b.dbf"));
    // Without this a tool that ignored --seed would pass the checks above.
    EXPECT_NE(toolrun::slurp(tmp / "s7.dbf"), toolrun::slurp(tmp / "s8.dbf"));
}

TEST_F(SampleTool, WritesExactlyTheRecordsAskedFor) {
    // From no records at all, through a few, to a table large enough for a count or size error to
    // show.
    for (uint32_t n : {0u, 1u, 3u, 4u, 5000u, 120000u}) {
        SCOPED_TRACE(n);
        const auto file = tmp / std::string("n").append(std::to_string(n)).append(".dbf");
        const auto r = run({"--year", "2004", "--records", std::to_string(n), file.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        auto f = db::DbfFile::open(file, db::OpenMode::ReadOnly);
        EXPECT_EQ(f->recordCount(), n);
        EXPECT_EQ(f->info().headerRecordCount, n);
        // The file is the header, n records of equal length and one closing byte, so an empty
        // table is the header plus 1. The widths in kFields add up to 202, and with the deletion
        // mark a record takes 203 bytes. The product is taken in 64 bits so that it cannot wrap.
        EXPECT_EQ(std::filesystem::file_size(file),
                  f->info().headerLength + uint64_t{n} * f->info().recordLength + 1);
        EXPECT_TRUE(db::checkTableFile(file).empty());
        // An empty table has no dates, and first and last would keep their starting values and
        // fail the range checks.
        if (n == 0) continue;
        // Dates of the year asked for, spread over the season, mostly in order
        int32_t first = INT32_MAX, last = INT32_MIN;
        // Looks at about 500 records however large the table is: every 10th of 5000, every 240th
        // of 120000. Below 500 the division gives 0, and max keeps the step at 1 so that the loop
        // ends.
        for (uint32_t i = 1; i <= n; i += std::max(1u, n / 500)) {
            const int32_t d = std::get<db::DateValue>(f->decode(3, f->record(i))).days;
            first = std::min(first, d);
            last = std::max(last, d);
        }
        EXPECT_GE(first, rtl::EncodeDate(2004, 2, 1));
        EXPECT_LE(last, rtl::EncodeDate(2004, 5, 31));
        // The season from 1 February to 31 May 2004 spans 120 days, and a large table must cover
        // more than half of it. A table of a few records need not.
        if (n >= 5000) {
            EXPECT_GT(last - first, 60);
        }
    }
}

TEST_F(SampleTool, UsageErrorsExitTwoWithTheUsageText) {
    // A year and a record count must come together and with a file. In the case ending in --seed,
    // the path is taken as the seed's value, which also leaves no file.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"a", "b"},
        {"--year", "2001", (tmp / "x.dbf").string()},
        {"--records", "10", (tmp / "x.dbf").string()},
        {"--year", "20x1", "--records", "10", (tmp / "x.dbf").string()},
        {"--year", "2001", "--records", "-5", (tmp / "x.dbf").string()},
        {"--year", "2001", "--records", "8000001", (tmp / "x.dbf").string()},
        {"--year", "2001", "--records", "10"},
        {"--year", "2001", "--records", "10", "--seed", (tmp / "x.dbf").string()},
        {"--bogus"},
        {"--year", "1979", "--records", "10", (tmp / "x.dbf").string()},
        {"--year", "2156", "--records", "10", (tmp / "x.dbf").string()},
        {"--year", "0", "--records", "10", (tmp / "x.dbf").string()},
    };
    for (const auto& args : cases) {
        const auto r = run(args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_NE(r.err.find("Bruk: kesp-sample"), std::string::npos) << ::testing::PrintToString(args);
        // The cases share one file name, so a table written by any of them shows up here.
        EXPECT_FALSE(std::filesystem::exists(tmp / "x.dbf"));
    }
}

TEST_F(SampleTool, AYearOutsideWhatTheHeaderCanHoldIsNamed) {
    // The header keeps the year as one byte after 1900, and years below 80 read as 20xx.
    for (const char* year : {"1979", "2156", "9999"}) {
        // 1979 and 2156 lie just outside the two ends of the range. The message must repeat the
        // year as it was given.
        const auto r = run({"--year", year, "--records", "3", (tmp / "x.dbf").string()});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(std::string("Året ") + year + " er utenfor 1980–2155"), std::string::npos)
            << r.err;
    }
    // The ends themselves are accepted: 1980 is stored as 80 and 2155 as 255, the largest value a
    // byte can hold.
    for (int year : {1980, 2155}) {
        SCOPED_TRACE(year);
        const auto file = tmp / std::string("y").append(std::to_string(year)).append(".dbf");
        const auto r = run({"--year", std::to_string(year), "--records", "3", file.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        auto f = db::DbfFile::open(file, db::OpenMode::ReadOnly);
        EXPECT_EQ(f->info().updateYear, year);
        // The header and the records must agree on the year, so the first record's date is checked
        // as well.
        EXPECT_EQ(rtl::DecodeDate(day(f->decode(3, f->record(1)))).year, year);
        EXPECT_TRUE(db::checkTableFile(file).empty());
    }
}

TEST_F(SampleTool, FailuresToWriteExitTwoWithOneLine) {
    const auto missingDir = run({(tmp / "no-such-dir").string()});
    EXPECT_EQ(missingDir.status, 2);
    EXPECT_EQ(toolrun::lineCount(missingDir.err), 1u) << missingDir.err;
    // A regular file where a directory is needed, so that the two causes can be told apart in the
    // messages.
    std::ofstream(tmp / "plain-file") << "x";
    const std::vector<std::pair<std::filesystem::path, std::string>> cases = {
        {tmp / "no-such-dir" / "x.dbf", "Mappen " + (tmp / "no-such-dir").string() + " finnes ikke"},
        {tmp / "plain-file" / "x.dbf", (tmp / "plain-file").string() + " er ikke en mappe"},
    };
    for (const auto& [file, cause] : cases) {
        const auto r = run({"--year", "2001", "--records", "5", file.string()});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(toolrun::lineCount(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(cause), std::string::npos) << r.err;
    }
}

TEST_F(SampleTool, ATableAnotherProgramHasOpenIsLeftAlone) {
    const auto file = tmp / "KESP01.DBF";
    ASSERT_EQ(run({"--year", "2001", "--records", "5", file.string()}).status, 0);
    const std::string before = toolrun::slurp(file);
    {
        // The handle lives until the end of this block, and the tool runs as another process
        // meanwhile. Opening in Shared mode is enough to keep it out.
        auto open = db::DbfFile::open(file, db::OpenMode::Shared);
        const auto r = run({"--year", "2001", "--records", "50", file.string()});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("i bruk av en annen bruker"), std::string::npos) << r.err;
        EXPECT_EQ(toolrun::slurp(file), before);
        // The open handle must still see the 5 records it had, not the 50 that were asked for.
        EXPECT_EQ(open->recordCount(), 5u);
    }
    // The same command succeeds once the handle is closed, which shows that the open table was the
    // reason for the refusal.
    EXPECT_EQ(run({"--year", "2001", "--records", "50", file.string()}).status, 0);
    EXPECT_EQ(db::DbfFile::open(file, db::OpenMode::Shared)->recordCount(), 50u);
}

}  // namespace

#include "tools/report/checks.h"
#include "tools/report/males.h"
#include "tools/report/season.h"

namespace {

// What a hatchery would recognise: the same females from year to year, a male with a few females, deliveries
// within the yield, and only a few mistakes for Kontroll.
TEST_F(SampleTool, TheSampleYearsAreOneBroodstock) {
    const auto dir = tmp / "sample";
    std::filesystem::create_directory(dir);
    ASSERT_EQ(run({dir.string()}).status, 0);
    // Holds the females of the previous year only. It is empty in 1997, so that year has nothing
    // to be compared with.
    std::set<double> before;
    size_t pairsRepeated = 0;
    for (int year = 1997; year <= 2005; ++year) {
        SCOPED_TRACE(year);
        const std::string yy = std::string(year % 100 < 10 ? "0" : "").append(std::to_string(year % 100));
        const report::Season s = report::readSeason(dir / ("KESP" + yy + ".DBF"));
        std::set<double> females;
        for (const report::Batch& b : s.batches) females.insert(*b.mor);
        if (!before.empty()) {
            size_t again = 0;
            // count gives 1 for a female who was there the year before, otherwise 0. Of 40
            // females, from 20 to 39 must have returned.
            for (double f : females) again += before.count(f);
            // Most of the stock was there the year before; some are new, some have gone.
            EXPECT_GE(again * 2, females.size());
            EXPECT_LT(again, females.size());
        }
        before = females;
        const report::MalesAndPairs m = report::malesAndPairs(s);
        for (const report::MaleUse& u : m.males) EXPECT_LE(u.females, 8u) << u.male;
        // Each year may have at most one repeated pair, while the sum over the nine years must be
        // at least one.
        pairsRepeated += m.repeated.size();
        EXPECT_LE(m.repeated.size(), 1u);
        size_t overYield = 0, findings = 0;
        for (const report::Finding& f : report::findings(s)) {
            ++findings;
            // Adds 1 when the comparison is true. These findings also count towards the total of
            // 12 allowed in a year.
            overYield += f.problem == report::Problem::DeliveredOverYield;
        }
        EXPECT_LE(overYield, 2u);
        EXPECT_LE(findings, 12u);
    }
    // A slip or two over the years, not none.
    EXPECT_GE(pairsRepeated, 1u);
}

}  // namespace
