// A report with a reference day counts, in every section, only what had happened by the end of that day.
#include <gtest/gtest.h>

#include "support/tempdir.h"
#include "tests/tools/report_fixture.h"
#include "tools/report/as_of.h"
#include "tools/report/cards.h"
#include "tools/report/females.h"
#include "tools/report/html.h"
#include "tools/report/page.h"

namespace {

using reportfix::day;
using reportfix::dayNo;
using reportfix::Rec;

// Each test gets a fresh one-table season, cuts it at 04.03.2001 and checks what is left. The
// first test looks at the cut data itself: the counts of what was dropped, the batches kept, and
// the female and card built from them. The second looks at the finished page, where the same
// omissions must be stated in words.
class AsOf : public ::testing::Test {
  protected:
    testsupport::TempDir tmp;
    report::Season season;
    // Each record meets the cut at 04.03 differently: stripped before but delivered after, both on
    // the day itself, stripped after, and no date at all.
    void SetUp() override {
        season = report::readSeason(reportfix::writeTable(
            tmp / "KESP01.DBF", {Rec{{{"MOR", 7.0},
                                      {"DATO", day(2001, 3, 1)},
                                      {"VOLUM", 900.0},
                                      {"UTBYTT", 800.0},
                                      {"LEVERT", 500.0},
                                      {"LEVDAT", day(2001, 3, 5)},
                                      {"MOTAKR", db::TextValue{"Bremnes"}}}},
                                 Rec{{{"MOR", 7.0},
                                      {"DATO", day(2001, 3, 4)},
                                      {"VOLUM", 800.0},
                                      {"UTBYTT", 700.0},
                                      {"LEVERT", 300.0},
                                      {"LEVDAT", day(2001, 3, 4)},
                                      {"MOTAKR", db::TextValue{"Ærøy"}}}},
                                 Rec{{{"MOR", 7.0}, {"DATO", day(2001, 3, 8)}, {"VOLUM", 700.0}}},
                                 Rec{{{"MOR", 8.0}, {"VOLUM", 100.0}}}}));
    }
};

TEST_F(AsOf, LaterStrippingsAndDeliveriesAreLeftOut) {
    const report::SeasonAsOf a = report::seasonAsOf(season, dayNo(2001, 3, 4));
    EXPECT_EQ(a.later, 1u);
    EXPECT_EQ(a.undated, 1u);
    EXPECT_EQ(a.deliveredLater, 1u);
    // An ASSERT, since the lines below index both batches. The limit is inclusive: the stripping
    // of 04.03 stays.
    ASSERT_EQ(a.season.batches.size(), 2u);
    // Delivered on 05.03: not yet on 04.03.
    EXPECT_FALSE(a.season.batches[0].levert);
    EXPECT_FALSE(a.season.batches[0].levdat);
    // The recipient goes with the delivery; 0 is the index a batch without one carries here.
    EXPECT_EQ(a.season.batches[0].recipient, 0u);
    EXPECT_EQ(*a.season.batches[1].levert, 300);
    EXPECT_EQ(a.season.recipients[a.season.batches[1].recipient], "Ærøy");
    const auto females = report::femalesOf(a.season);
    // Female 8 has only the undated record, so she drops out with it.
    ASSERT_EQ(females.size(), 1u);
    const report::Card card = report::cardOf(a.season, females[0]);
    EXPECT_EQ(card.totals.batches, 2u);
    // The first batch still counts by volume, 900 + 800, though its 500 delivered later are
    // missing from the 300 below.
    EXPECT_DOUBLE_EQ(card.totals.volum, 1700);
    EXPECT_DOUBLE_EQ(card.totals.levert, 300);
}

TEST_F(AsOf, ThePageSaysWhatItLeftOut) {
    report::Html out;
    // The two days differ on purpose: cut at 20.03, every dated stripping and delivery would be
    // kept.
    report::writeReportAsOf(out, season, dayNo(2001, 3, 4), dayNo(2001, 3, 20));
    const std::string& html = out.str();
    EXPECT_NE(html.find("slik det var ved utgangen av 04.03.2001"), std::string::npos);
    EXPECT_NE(html.find("1 post som ble strøket senere, er ikke med."), std::string::npos);
    EXPECT_NE(html.find("1 post uten dato er ikke med."), std::string::npos);
    EXPECT_NE(html.find("1 leveranse med senere leveringsdato"), std::string::npos);
    // Hunnkort holds the two batches up to the day; the one of 08.03 and Bremnes' delivery are nowhere.
    EXPECT_EQ(html.find("08.03.2001"), std::string::npos);
    // Only the late delivery names this recipient, so a single trace of it anywhere on the page
    // fails the test.
    EXPECT_EQ(html.find("Bremnes"), std::string::npos);
    EXPECT_NE(html.find("Ærøy"), std::string::npos);
    // Before the first stripping: the page says so, and no section is written.
    report::Html before;
    report::writeReportAsOf(before, season, dayNo(2001, 2, 1), dayNo(2001, 3, 20));
    EXPECT_NE(before.str().find("Ingen poster er strøket til og med 01.02.2001."), std::string::npos);
    EXPECT_EQ(before.str().find("<h2>"), std::string::npos);
}

}  // namespace
