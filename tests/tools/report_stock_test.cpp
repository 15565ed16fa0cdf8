// The broodstock over the years: golden figures on three small years, the rules' boundaries, and
// kesp-rapport --år as a process.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/tempdir.h"
#include "tests/tools/report_fixture.h"
#include "tests/tools/run_tool.h"
#include "tools/report/stock.h"
#include "tools/report/years.h"

namespace {

using reportfix::day;
using reportfix::dayNo;
using reportfix::Rec;

// One stripping with just the fields the yearly figures need. Those it leaves out stay blank in
// the table.
Rec batch(double mor, double far, db::Value date, double volum, double pbefru) {
    return Rec{{{"MOR", mor}, {"FAR", far}, {"DATO", date}, {"VOLUM", volum}, {"PBEFRU", pbefru}}};
}

// Female 1 improves, 2 falls, 3 is new in 2001, 4 is missing in 2000 and poor in 2001, 5 only in 1999.
void writeThreeYears(const std::filesystem::path& dir) {
    // Females 1 and 2 have two equal batches in each year, which gives them an interval without
    // moving their means. Changing a number here shifts sums, medians and concerns in several
    // tests below.
    reportfix::writeTable(dir / "KESP99.DBF",
                          {batch(1, 10, day(1999, 3, 1), 1000, 80), batch(2, 11, day(1999, 3, 2), 1500, 90),
                           batch(4, 11, day(1999, 3, 3), 2000, 85), batch(5, 12, day(1999, 3, 4), 500, 70),
                           batch(1, 10, day(1999, 3, 5), 1000, 80), batch(2, 11, day(1999, 3, 6), 1500, 90)});
    reportfix::writeTable(dir / "KESP00.DBF",
                          {batch(1, 10, day(2000, 3, 1), 1200, 85), batch(2, 11, day(2000, 3, 2), 1200, 84),
                           batch(1, 10, day(2000, 3, 5), 1200, 85), batch(2, 11, day(2000, 3, 6), 1200, 84)});
    reportfix::writeTable(dir / "KESP01.DBF",
                          {batch(1, 10, day(2001, 3, 1), 1500, 90), batch(2, 11, day(2001, 3, 2), 1000, 80),
                           batch(4, 11, day(2001, 3, 2), 400, 60), batch(3, 10, day(2001, 3, 3), 2500, 88),
                           batch(1, 10, day(2001, 3, 4), 1500, 90), batch(4, 11, day(2001, 3, 5), 400, 60),
                           batch(2, 11, day(2001, 3, 6), 1000, 80)});
}

class Stock : public ::testing::Test {
  protected:
    testsupport::TempDir tmp;
};

TEST_F(Stock, SeasonsSideBySide) {
    writeThreeYears(tmp.path());
    const report::StockRead r = report::readStock(tmp.path());
    // The reader looks for one table per year from KESP97 to KESP05, nine names in year order
    // across the century. Three are written here, so six are missing. A missing table is not a
    // refused one, which is a file that is there but cannot be read as a register.
    EXPECT_EQ(r.missing, (std::vector<std::string>{"KESP97.DBF", "KESP98.DBF", "KESP02.DBF", "KESP03.DBF",
                                                   "KESP04.DBF", "KESP05.DBF"}));
    EXPECT_TRUE(r.refused.empty());
    const auto& s = r.stock.seasons;
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].year, 1999);
    EXPECT_EQ(s[0].file, "KESP99.DBF");
    EXPECT_EQ(s[0].records, 6u);
    EXPECT_DOUBLE_EQ(s[0].volume, 7500);
    // Each percentage times its volume: 2 * 80000 + 2 * 135000 + 170000 + 35000 = 635000, over a
    // volume of 7500, about 84.67.
    EXPECT_DOUBLE_EQ(*s[0].fertilisation, 635000.0 / 7500);
    EXPECT_EQ(s[0].females, 4u);
    EXPECT_EQ(s[0].males, 3u);
    EXPECT_EQ(*s[0].start, dayNo(1999, 3, 1));
    // The peak is the day with the largest volume, here female 4's single batch of 2000 on 3
    // March. Start and end are the first and last dates with records.
    EXPECT_EQ(*s[0].peak, dayNo(1999, 3, 3));
    EXPECT_EQ(s[0].peakVolume, 2000);
    EXPECT_EQ(*s[0].end, dayNo(1999, 3, 6));
    EXPECT_EQ(s[1].year, 2000);
    EXPECT_EQ(s[1].males, 2u);
    EXPECT_EQ(s[2].year, 2001);
    EXPECT_EQ(*s[2].peak, dayNo(2001, 3, 3));
    EXPECT_EQ(s[2].peakVolume, 2500);
    // Her mean batches: 1500, 1000, 2500 and 400; her fertilisation: 90, 80, 88 and 60.
    EXPECT_DOUBLE_EQ(*s[2].medianVolume, 1250);
    EXPECT_DOUBLE_EQ(*s[2].medianFertilisation, 84);
}

TEST_F(Stock, EachFemaleAcrossHerSeasonsAndEachMaleAcrossTheYears) {
    writeThreeYears(tmp.path());
    // The stock is kept in a local of its own, because the references taken below point into it.
    const report::Stock st = report::readStock(tmp.path()).stock;
    ASSERT_EQ(st.females.size(), 5u);
    const report::FemaleHistory& one = st.females[0];
    EXPECT_EQ(one.number, 1);
    ASSERT_EQ(one.seasons.size(), 3u);
    EXPECT_EQ(one.seasons[0].year, 1999);
    EXPECT_EQ(one.seasons[0].batches, 2u);
    EXPECT_DOUBLE_EQ(one.seasons[0].volume, 2000);
    EXPECT_DOUBLE_EQ(*one.seasons[0].meanVolume, 1000);
    EXPECT_DOUBLE_EQ(*one.seasons[0].fertilisation, 80);
    // Days between her two batches, 1 and 5 March. In 2001 they are 1 and 4 March, hence the 3
    // further down.
    EXPECT_DOUBLE_EQ(*one.seasons[0].interval, 4);
    EXPECT_EQ(*one.seasons[0].first, dayNo(1999, 3, 1));
    EXPECT_EQ(*one.seasons[0].last, dayNo(1999, 3, 5));
    EXPECT_DOUBLE_EQ(*one.seasons[2].interval, 3);
    // New in 2001: one stripping, no interval.
    const report::FemaleHistory& three = st.females[2];
    ASSERT_EQ(three.seasons.size(), 1u);
    EXPECT_EQ(three.seasons[0].year, 2001);
    EXPECT_FALSE(three.seasons[0].interval);
    // Missing a year: her seasons are the years she has records.
    const report::FemaleHistory& four = st.females[3];
    ASSERT_EQ(four.seasons.size(), 2u);
    EXPECT_EQ(four.seasons[0].year, 1999);
    EXPECT_EQ(four.seasons[1].year, 2001);

    ASSERT_EQ(st.males.size(), 3u);
    EXPECT_EQ(st.males[0].number, 10);
    EXPECT_EQ(st.males[0].years, (std::vector<int>{1999, 2000, 2001}));
    // Females 1 and 3, each counted once over all the years.
    EXPECT_EQ(st.males[0].females, 2u);
    EXPECT_EQ(st.males[0].batches, 7u);
    // Pooled over all his batches, not a mean of yearly means: 160000 from 1999, 204000 from 2000
    // and 490000 from 2001 make 854000, over a volume of 2000 + 2400 + 5500 = 9900.
    EXPECT_DOUBLE_EQ(*st.males[0].fertilisation, 854000.0 / 9900);
    EXPECT_EQ(st.males[1].females, 2u);
    EXPECT_EQ(st.males[1].batches, 9u);
    // The same way for females 2 and 4: 440000 + 201600 + 208000 = 849600, over 5000 + 2400 + 2800
    // = 10200.
    EXPECT_DOUBLE_EQ(*st.males[1].fertilisation, 849600.0 / 10200);
    EXPECT_EQ(st.males[2].years, (std::vector<int>{1999}));
}

TEST_F(Stock, FemalesToConsiderWithTheFiguresThatPutThemThere) {
    writeThreeYears(tmp.path());
    const report::Stock st = report::readStock(tmp.path()).stock;
    using R = report::ConcernRule;
    using F = std::vector<std::pair<int, double>>;
    // Two for female 2 and four for female 4, grouped by female. The tests below index into this
    // order, so the count is asserted first.
    ASSERT_EQ(st.concerns.size(), 6u);
    // The one falling: both figures, over her three seasons.
    EXPECT_EQ(st.concerns[0].female, 2);
    EXPECT_EQ(st.concerns[0].rule, R::FallingFertilisation);
    // From 90 to 80 is a fall of 10 points, and her volume falls by a third, so both falling rules
    // apply. She is not far below the others in 2001: 1000 is over half of 1250, and 80 is only 4
    // points under 84.
    EXPECT_EQ(st.concerns[0].figures, (F{{1999, 90}, {2000, 84}, {2001, 80}}));
    EXPECT_EQ(st.concerns[1].rule, R::FallingVolume);
    EXPECT_EQ(st.concerns[1].figures, (F{{1999, 1500}, {2000, 1200}, {2001, 1000}}));
    // Missing 2000: her seasons are 1999 and 2001; and 2001 far below the median female.
    for (size_t i = 2; i < 6; ++i) EXPECT_EQ(st.concerns[i].female, 4);
    // The year without records does not break the run: 1999 and 2001 are compared as neighbours, a
    // fall of 25 points.
    EXPECT_EQ(st.concerns[2].figures, (F{{1999, 85}, {2001, 60}}));
    EXPECT_EQ(st.concerns[3].figures, (F{{1999, 2000}, {2001, 400}}));
    EXPECT_EQ(st.concerns[4].rule, R::FarBelowVolume);
    // Her 400 is under half the median, which is 625. The concern carries the median so that the
    // reader sees what she was measured against.
    EXPECT_DOUBLE_EQ(*st.concerns[4].median, 1250);
    EXPECT_EQ(st.concerns[5].rule, R::FarBelowFertilisation);
    // At 60 she is 24 points under the median of 84, past the 15 that the rule asks for.
    EXPECT_DOUBLE_EQ(*st.concerns[5].median, 84);
    // Female 5, not stripped in 2001, is not a question; 1 improves; 3 has one season, above the medians.
}

// The thresholds, each side of the line; a rise breaks the run of falling seasons.
TEST(StockRules, Boundaries) {
    struct Case {
        std::vector<double> fert, volume;
        std::vector<report::ConcernRule> want;
    };
    using R = report::ConcernRule;
    // A fall of exactly 5 points or exactly a quarter of the volume counts: 90 to 85 does and 85.1
    // does not, 1000 to 750 does and 751 does not. The fall is measured from the top of the run
    // that ends in the last season: 80, 95, 88 falls 7 from 95, while 95, 90, 91 ends on a rise
    // and has no run. A fall over four seasons is still one concern.
    const Case cases[] = {
        {{90, 85}, {1000, 1000}, {R::FallingFertilisation}},
        {{90, 85.1}, {1000, 1000}, {}},
        {{80, 95, 88}, {1000, 1000, 1000}, {R::FallingFertilisation}},
        {{95, 90, 91}, {1000, 1000, 1000}, {}},
        {{90, 90}, {1000, 750}, {R::FallingVolume}},
        {{90, 90}, {1000, 751}, {}},
        {{90, 90, 90, 90}, {4000, 3000, 2000, 1000}, {R::FallingVolume}},
    };
    for (const Case& c : cases) {
        report::FemaleHistory f{7, {}};
        std::vector<report::SeasonSummary> seasons;
        // One season per figure, from 2000 on. Both lists are read with the same index, so a case
        // must have as many volumes as percentages. The summaries get a year but no medians, which
        // keeps the far-below rules out of these cases.
        for (size_t k = 0; k < c.fert.size(); ++k) {
            report::FemaleSeason s;
            s.year = 2000 + static_cast<int>(k);
            s.fertilisation = c.fert[k];
            s.meanVolume = c.volume[k];
            f.seasons.push_back(s);
            report::SeasonSummary sum;
            sum.year = s.year;
            seasons.push_back(sum);
        }
        std::vector<R> got;
        for (const report::Concern& x : report::concernsOf(f, seasons)) got.push_back(x.rule);
        // The cases have no names, so the last figures are printed to tell which one failed.
        EXPECT_EQ(got, c.want) << c.fert.back() << " " << c.volume.back();
    }
    // Far below: under half the median female's volume, 15 points under her fertilisation.
    report::FemaleHistory f{7, {}};
    // A single season gives the falling rules nothing to compare, so only the far-below rules can
    // answer.
    report::FemaleSeason s;
    s.year = 2001;
    s.meanVolume = 999;
    s.fertilisation = 70;
    f.seasons.push_back(s);
    report::SeasonSummary median;
    median.year = 2001;
    median.medianVolume = 2000;
    median.medianFertilisation = 85;
    std::vector<R> got;
    for (const report::Concern& x : report::concernsOf(f, {median})) got.push_back(x.rule);
    // 999 is just under half of 2000, and 70 is exactly 15 under 85, so the fertilisation limit
    // includes its boundary.
    EXPECT_EQ(got, (std::vector<R>{R::FarBelowVolume, R::FarBelowFertilisation}));
    // Exactly half the median volume is not far below, and 70.01 is 14.99 points under, so neither
    // rule applies any more.
    f.seasons[0].meanVolume = 1000;
    f.seasons[0].fertilisation = 70.01;
    EXPECT_TRUE(report::concernsOf(f, {median}).empty());
}

// A percentage typed without its decimal point is in no mean, and the season counts it.
TEST_F(Stock, FertilisationOutsideTheScaleIsInNoMean) {
    // Batch two has 905 for 90.5. It is shared between female 1 and male 11, so the value could
    // reach the season's, her and his mean.
    reportfix::writeTable(tmp / "KESP01.DBF",
                          {batch(1, 10, day(2001, 3, 1), 1000, 80), batch(1, 11, day(2001, 3, 4), 1000, 905),
                           batch(2, 10, day(2001, 3, 2), 500, 90)});
    const report::Stock st = report::readStock(tmp.path()).stock;
    ASSERT_EQ(st.seasons.size(), 1u);
    EXPECT_EQ(st.seasons[0].outOfRange, 1u);
    // The batch's volume stays out of the divisor too: 125000 / 1500 is about 83.33, whereas
    // dividing by all 2500 would give 50.
    EXPECT_DOUBLE_EQ(*st.seasons[0].fertilisation, (1000 * 80 + 500 * 90) / 1500.0);
    EXPECT_DOUBLE_EQ(*st.females[0].seasons[0].fertilisation, 80);
    EXPECT_EQ(st.males[1].number, 11);
    EXPECT_FALSE(st.males[1].fertilisation);  // his one batch is the mistyped one
}

class StockTool : public ::testing::Test {
  protected:
    testsupport::TempDir tmp;
    // Runs the built program as a process of its own with the test's temporary directory as the
    // last argument, so the exit status and both output streams can be checked.
    toolrun::Result run(const std::vector<std::string>& args) {
        return toolrun::run(KESP_RAPPORT_TOOL, args, tmp.path());
    }
};

TEST_F(StockTool, OnePageFromTheTablesThatAreThereWithTheOthersNamed) {
    const auto dir = tmp / "tabeller";
    std::filesystem::create_directory(dir);
    writeThreeYears(dir);
    // A table by a year's name that is not a spawning register.
    db::DbfFile::create(dir / "KESP02.DBF", 0x03, {{"NAVN", 'C', 10, 0}}, db::driverOfCodePage(865));
    struct stat before[2]{};
    // Contents alone would not reveal a rewrite with the same bytes, so the modification time is
    // compared as well. Element 0 is taken before the run and element 1 after it.
    ASSERT_EQ(::stat((dir / "KESP01.DBF").c_str(), &before[0]), 0);
    const std::string bytes = toolrun::slurp(dir / "KESP01.DBF");

    const auto page = tmp / "AVLSFISK.html";
    const auto r = run({"--år", dir.string(), "-o", page.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // A refused table and missing years are told on the page, not on stderr, and do not change the
    // status as long as some register could be read.
    EXPECT_EQ(r.err, "");
    const std::string html = toolrun::slurp(page);
    // The last text is female 4's concern. It has a no-break space before each percent sign, so an
    // ordinary space there would not match.
    for (const char* want :
         {"<h1>Avlsfisk 1999–2001</h1>", "<h2>Sesongene</h2>", "<h2>Vurder utskifting</h2>",
          "<h2>Hunnene år for år</h2>", "<h2>Hannene</h2>", "<h2>Kontroll</h2>",
          "er den samme i alle år der nummeret er det samme", "KESP97.DBF, KESP98.DBF", "<td>KESP02.DBF</td>",
          "Feltet GRNR mangler", "2001: 60\u00A0% mot median 84\u00A0%"})
        EXPECT_NE(html.find(want), std::string::npos) << want;
    // The page has to stand on its own: no scripts, images or style sheets fetched from elsewhere,
    // and no web address anywhere in it.
    for (const char* external : {"<script", "<link", "<img", "src=", "url(", "http:", "https:"})
        EXPECT_EQ(html.find(external), std::string::npos) << external;
    EXPECT_EQ(toolrun::slurp(dir / "KESP01.DBF"), bytes);
    ASSERT_EQ(::stat((dir / "KESP01.DBF").c_str(), &before[1]), 0);
    EXPECT_EQ(before[0].st_mtim.tv_sec, before[1].st_mtim.tv_sec);
    EXPECT_EQ(before[0].st_mtim.tv_nsec, before[1].st_mtim.tv_nsec);
}

TEST_F(StockTool, NoRegisterInTheDirectoryIsOneLineAndStatusTwo) {
    const auto empty = tmp / "tom";
    std::filesystem::create_directory(empty);
    const auto junk = tmp / "soppel";
    std::filesystem::create_directory(junk);
    db::DbfFile::create(junk / "KESP01.DBF", 0x03, {{"NAVN", 'C', 10, 0}}, db::driverOfCodePage(865));
    // Three ways to have no register: an empty directory, one whose only table by a year's name
    // lacks the register's fields, and one that does not exist.
    for (const auto& dir : {empty, junk, tmp / "finnes-ikke"}) {
        const auto page = tmp / "AVLSFISK.html";
        const auto r = run({"--år", dir.string(), "-o", page.string()});
        EXPECT_EQ(r.status, 2) << dir;
        EXPECT_EQ(toolrun::lineCount(r.err), 1u) << r.err;
        // The page path is the same in every round, so a page left by one round would also fail
        // the next.
        EXPECT_FALSE(std::filesystem::exists(page));
    }
}

TEST_F(StockTool, NeverWritesOverATable) {
    writeThreeYears(tmp.path());
    const std::string bytes = toolrun::slurp(tmp / "KESP00.DBF");
    // The lower-case name is a different file where the file system tells case apart, and
    // KESP06.DBF and KESP00.MDX do not exist at all. They are refused nonetheless, so the check
    // cannot rest on finding a file there.
    for (const char* target : {"KESP00.DBF", "kesp00.dbf", "KESP06.DBF", "KESP00.MDX"}) {
        const auto r = run({"--år", tmp.path().string(), "-o", (tmp / target).string()});
        EXPECT_EQ(r.status, 2) << target;
    }
    EXPECT_EQ(toolrun::slurp(tmp / "KESP00.DBF"), bytes);
    // The refusal has to come before the target is opened for writing, or an empty file would be
    // left behind.
    EXPECT_FALSE(std::filesystem::exists(tmp / "KESP06.DBF"));
    // A page of its own beside the tables is written, and written again.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(run({"--år", tmp.path().string(), "-o", (tmp / "AVLSFISK.html").string()}).status, 0);
}

}  // namespace
