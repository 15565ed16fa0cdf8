// The drawing of the daily volume graph on small year tables, compared pixel by pixel with the picture the
// scales give.
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>

#include "graph/graph_fixture.h"
#include "platform/db/rowsource.h"
#include "platform/db/table_testing.h"

namespace {

using namespace graphtest;

struct DayBarsCase {
    const char* name;
    int year;
    std::vector<Rec> records;               // in date order
    std::vector<std::pair<int, int>> bars;  // column, day sum
};

TEST(DailyVolumeGraph, DayBarsOverTheMonthLines) {
    constexpr int kMax = std::numeric_limits<int32_t>::max();
    const DayBarsCase cases[] = {
        {"an empty table: only the month lines", 2001, {}, {}},
        {"two records of one day summed", 2001, {on(2001, 3, 10, 300), on(2001, 3, 10, 500)}, {{68, 800}}},
        {"1 January in column 0, the next day in column 1",
         2001,
         {on(2001, 1, 1, 1000), on(2001, 1, 2, 2400)},
         {{0, 1000}, {1, 2400}}},
        {"no date and the year before count nowhere",
         2001,
         {undated(5000), on(2000, 12, 31, 5000), on(2001, 1, 1, 600), on(2001, 1, 2, 1000)},
         {{0, 600}, {1, 1000}}},
        // 2.5 counts 2 and 3.5 counts 4: rounding the sum, rounding halves up or truncating would each
        // change one of the two bars.
        {"volumes rounded one by one, a half to even, an empty one 0",
         2001,
         {on(2001, 1, 10, 597), on(2001, 1, 10, 2.5), on(2001, 1, 20, 596), on(2001, 1, 20, 3.5),
          on(2001, 1, 20, std::nullopt)},
         {{9, 599}, {19, 600}}},
        {"below 400 no bar, zero and negative sums included",
         2001,
         {on(2001, 1, 3, 399), on(2001, 1, 4, 0), on(2001, 1, 5, -1000), on(2001, 1, 6, 400),
          on(2001, 1, 7, 600)},
         {{2, 399}, {3, 0}, {4, -1000}, {5, 400}, {6, 600}}},
        {"a bar taller than the image is cut at its top", 2001, {on(2001, 1, 5, 50000)}, {{4, 50000}}},
        {"2 July is the last column; later days are off the image",
         2001,
         {on(2001, 7, 2, 1000), on(2001, 7, 3, 50000), on(2001, 12, 31, 50000)},
         {{182, 1000}}},
        {"a leap year: the lines stay, the bars from March shift one column",
         2004,
         {on(2004, 2, 29, 1000), on(2004, 3, 1, 1000), on(2004, 7, 1, 1000), on(2004, 7, 2, 50000)},
         {{59, 1000}, {60, 1000}, {182, 1000}}},
        {"the year 2000 is a leap year", 2000, {on(2000, 3, 1, 1000)}, {{60, 1000}}},
        // Two sums near the ends of 32 bits: wrapping would show a full bar for the negative day and none
        // for the positive one.
        {"a day sum saturates instead of wrapping",
         2001,
         {on(2001, 1, 3, 2e9), on(2001, 1, 3, 2e9), on(2001, 1, 4, -2e9), on(2001, 1, 4, -2e9)},
         {{2, kMax}}},
    };
    for (const DayBarsCase& c : cases) {
        SCOPED_TRACE(c.name);
        GraphTable t(c.records, "KESP" + std::to_string(c.year % 100 + 100).substr(1) + ".DBF");
        Picture p;
        draw(t, p, c.year);
        Expected want;
        want.monthLines();
        for (auto [x, sum] : c.bars) want.bar(x, sum);
        EXPECT_TRUE(samePicture(p.image, want.image));
    }
}

// The canvas keeps the bar colour; the brush ends solid white.
TEST(DailyVolumeGraph, BarsTakeThePenColourAndKeepIt) {
    GraphTable t({on(2001, 1, 10, 3000)});
    Picture p;
    p.canvas.Pen.Color = QColor(kRed);
    draw(t, p, 2001);
    EXPECT_TRUE(samePicture(p.image, Expected().monthLines().bar(9, 3000, kRed).image));
    EXPECT_EQ(p.canvas.Pen.Color, QColor(kRed));
    EXPECT_EQ(p.canvas.Pen.Style, ui::TPenStyle::psSolid);
    EXPECT_EQ(p.canvas.Brush.Color, QColor(Qt::white));
    EXPECT_EQ(p.canvas.Brush.Style, ui::TBrushStyle::bsSolid);
}

// Filters on the female, as the filter commands set them.
void showOnlyFemale(GraphTable& t, int mor) {
    t.table.setFiltered(false);
    t.table.setFilter("MOR=" + std::to_string(mor));
    t.table.setFiltered(true);
}

TEST(DailyVolumeGraph, OnlyTheRecordsThatPassTheFilterCount) {
    GraphTable t({on(2001, 1, 10, 2000, 1), on(2001, 1, 10, 4000, 2), on(2001, 1, 11, 1000, 2)});
    showOnlyFemale(t, 1);
    Picture p;
    draw(t, p, 2001);
    EXPECT_TRUE(samePicture(p.image, Expected().monthLines().bar(9, 2000).image));
}

TEST(DailyVolumeGraph, OverlayOfTheSameSelectionInTheSameColourChangesNothing) {
    GraphTable t({on(2001, 1, 10, 3000), on(2001, 2, 1, 5000), on(2001, 3, 2, 800)});
    Picture p;
    draw(t, p, 2001);
    const QImage once = p.image.copy();
    draw(t, p, 2001, true);
    EXPECT_TRUE(samePicture(p.image, once));
}

// With "+" down nothing is cleared: the new bars stand over the old ones in the new colour, and the month
// lines stripe an old bar standing in their column.
TEST(DailyVolumeGraph, OverlayInANewColourOverTheOldBars) {
    GraphTable t({on(2001, 1, 10, 2000, 1), on(2001, 1, 10, 1000, 2), on(2001, 1, 20, 1000, 2),
                  on(2001, 2, 1, 3000, 1)});
    Picture p;
    p.canvas.Pen.Color = QColor(kRed);
    draw(t, p, 2001);
    const QImage first = p.image.copy();
    EXPECT_TRUE(samePicture(
        first, Expected().monthLines().bar(9, 3000, kRed).bar(19, 1000, kRed).bar(31, 3000, kRed).image));

    showOnlyFemale(t, 2);
    p.canvas.Pen.Color = QColor(kBlue);
    draw(t, p, 2001, true);
    EXPECT_TRUE(
        samePicture(p.image, Expected(first).monthLines().bar(9, 1000, kBlue).bar(19, 1000, kBlue).image));

    // "+" up again: only the current selection remains.
    draw(t, p, 2001, false);
    EXPECT_TRUE(samePicture(p.image, Expected().monthLines().bar(9, 1000, kBlue).bar(19, 1000, kBlue).image));
}

// The order step runs first; the walk follows the order it set and ends on the last record.
TEST(DailyVolumeGraph, WalksInTheOrderTheStepSetsAndEndsOnTheLastRecord) {
    // Records 1..4 on the 20th, 5th, 10th and 5th of January: in date order 2, 4, 3, 1.
    GraphTable t({on(2001, 1, 20, 800), on(2001, 1, 5, 600), on(2001, 1, 10, 1000), on(2001, 1, 5, 400)});
    Picture p;
    p.canvas.Pen.Color = QColor(kRed);
    const QImage before = p.image.copy();
    int steps = 0;
    draw(t, p, 2001, false, [&] {
        ++steps;
        EXPECT_TRUE(samePicture(p.image, before)) << "nothing is drawn before the order is set";
        EXPECT_FALSE(t.table.ControlsDisabled());
        db::TableTesting::SetRowOrder(t.table, db::sequenceOrder({2, 4, 3, 1}));
    });
    EXPECT_EQ(steps, 1);
    EXPECT_TRUE(samePicture(
        p.image, Expected().monthLines().bar(4, 1000, kRed).bar(9, 1000, kRed).bar(19, 800, kRed).image));
    EXPECT_TRUE(t.table.Eof());
    EXPECT_EQ(t.table.CurrentRow(), std::optional<size_t>(3));
    EXPECT_EQ(t.table.RecNo(), 1u);
    EXPECT_FALSE(t.table.ControlsDisabled());
}

// A record being edited is posted by the move to the first record, and counts with its new volume.
TEST(DailyVolumeGraph, ARecordBeingEditedIsPostedFirst) {
    GraphTable t({on(2001, 1, 10, 1000), on(2001, 1, 11, 1000)});
    t.table.Last();
    t.table.Edit();
    t.volum.setAsFloat(4000);
    Picture p;
    draw(t, p, 2001);
    EXPECT_EQ(t.table.State(), db::TDataSetState::dsBrowse);
    EXPECT_TRUE(samePicture(p.image, Expected().monthLines().bar(9, 1000).bar(10, 4000).image));
    auto file = db::DbfFile::open(t.table.FilePath(), db::OpenMode::ReadOnly);
    EXPECT_EQ(file->decode(1, file->record(2)), db::Value(4000.0));
}

// Tells what the data-aware controls hear.
class Listener : public db::TDataLink {
  public:
    explicit Listener(db::TDataSource* ds) { setDataSource(ds); }
    ~Listener() override { setDataSource(nullptr); }
    void DataEvent(db::TDataEvent e, const db::TField*) override { events.push_back(e); }
    std::vector<db::TDataEvent> events;
};

TEST(DailyVolumeGraph, TheControlsDoNotFollowTheWalkAndHearOnceAtItsEnd) {
    GraphTable t({on(2001, 1, 10, 1000), on(2001, 1, 11, 1000), on(2001, 1, 12, 1000)});
    db::TDataSource source(&t.table);
    Listener heard(&source);
    Picture p;
    draw(t, p, 2001);
    EXPECT_EQ(heard.events, std::vector<db::TDataEvent>{db::TDataEvent::DataSetChanged});
    EXPECT_FALSE(t.table.ControlsDisabled());
}

// A failure before the walk draws nothing; one in the walk keeps what was drawn. Either way the controls are
// resumed and the error reaches the caller.
TEST(DailyVolumeGraph, FailuresLeaveThePictureAsTheyFoundItAndResumeTheControls) {
    const std::vector<Rec> recs = {on(2001, 1, 1, 1000), on(2001, 1, 5, 3000), on(2001, 1, 5, 1e10),
                                   on(2001, 1, 9, 1000)};
    Picture p;
    {
        GraphTable t({on(2001, 2, 10, 3000)});
        draw(t, p, 2001);
    }
    const QImage old = p.image.copy();

    {
        SCOPED_TRACE("a closed table");
        GraphTable t(recs);
        t.table.Close();
        EXPECT_THROW(draw(t, p, 2001), db::EDatabaseError);
        EXPECT_TRUE(samePicture(p.image, old));
        EXPECT_FALSE(t.table.ControlsDisabled());
    }
    {
        SCOPED_TRACE("an order that cannot be set");
        GraphTable t(recs);
        t.table.Last();
        db::TDataSource source(&t.table);
        Listener heard(&source);
        EXPECT_THROW(draw(t, p, 2001, false, [] { throw db::EDatabaseError("Ingen indeks DATO."); }),
                     db::EDatabaseError);
        EXPECT_TRUE(samePicture(p.image, old));
        EXPECT_TRUE(heard.events.empty());
        EXPECT_EQ(t.table.CurrentRow(), std::optional<size_t>(3));
        EXPECT_FALSE(t.table.ControlsDisabled());
    }
    {
        // The volume of the third record does not fit in 32 bits: the bar of 1 January is drawn, the walk
        // stops on that record.
        SCOPED_TRACE("an error in the walk");
        GraphTable t(recs);
        EXPECT_THROW(draw(t, p, 2001), rtl::EConvertError);
        EXPECT_TRUE(samePicture(p.image, Expected().monthLines().bar(0, 1000).image));
        EXPECT_EQ(t.table.CurrentRow(), std::optional<size_t>(2));
        EXPECT_FALSE(t.table.ControlsDisabled());
    }
}

}  // namespace
