// The graph drawn from one pass over the records in file order gives what the walk in date order gives:
// the same picture and the table on the same last record, on field contents a parser of bytes trips on.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graph/graph_fixture.h"
#include "platform/db/rowsource.h"
#include "platform/db/table_testing.h"
#include "platform/rtl/errors.h"
#include "selection/sort.h"

namespace {

using namespace graphtest;

// Raw field contents: dates (8 bytes) and volumes (14 bytes, right-aligned where they are numbers).
const char* const kDates[] = {"20010105", "20010105", "20010101", "20010102", "20010301", "20010615",
                              "20010702", "20010703", "20011231", "20500101", "        ", "00000000",
                              "2001013 ", "20010230", "20001231", "19990101"};
const char* const kVolumes[] = {
    "",      "  ",  "2.5", "3.5", "-2.5", "-0.5", "0.5",           " 1.5",   "+4.5",   "12345.5", "1,5",
    "1.2.3", "abc", "5.",  ".5",  "-",    "1e3",  "0000000000012", "250000", "-90000", "1999.5",  "   77   "};

std::string field(const char* text, size_t width) {
    std::string s(text);
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    return s.substr(0, width);
}

// A year table of the fixture's layout holding the raw contents, some records deleted.
void writeRaw(const std::filesystem::path& file, uint32_t records, std::mt19937& rng) {
    writeTable(file, {});
    auto dbf = db::DbfFile::open(file, db::OpenMode::Exclusive);
    std::vector<uint8_t> all;
    for (uint32_t r = 0; r < records; ++r) {
        std::vector<uint8_t> rec = dbf->blankRecord();
        const std::string dato = kDates[rng() % std::size(kDates)];
        const std::string volum = field(kVolumes[rng() % std::size(kVolumes)], 14);
        std::memcpy(rec.data() + 1, dato.data(), 8);
        std::memcpy(rec.data() + 9, volum.data(), 14);
        dbf->encode(2, static_cast<double>(rng() % 4), rec.data());
        if (rng() % 9 == 0) rec[0] = '*';
        all.insert(all.end(), rec.begin(), rec.end());
    }
    dbf->appendRecords(all.data(), records);
}

// The record numbers of the rows in their order, read by walking them.
std::vector<uint32_t> walkedRows(db::TTable& t) {
    std::vector<uint32_t> out;
    for (t.First(); !t.Eof(); t.Next()) out.push_back(t.RecNo());
    return out;
}

TEST(DailyVolumeGraphPass, ThePassDrawsWhatTheWalkInDateOrderDraws) {
    struct Case {
        const char* name;
        uint32_t records;
        const char* filter;
    };
    // Enough records for the pass to run on threads, and a few, each with and without a filter.
    for (const Case c : {Case{"few", 300, ""}, Case{"few, filtered", 300, "MOR = 1"}, Case{"many", 70000, ""},
                         Case{"many, filtered", 70000, "MOR <> 2"}}) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(c.records);
        GraphTable t({});
        t.table.Close();
        writeRaw(t.dir / "KESP01.DBF", c.records, rng);
        t.table.Open();
        if (*c.filter) {
            t.table.setFilter(c.filter);
            t.table.setFiltered(true);
        }
        // The walk: the rows in the tag's order laid on as an order of their own, which the pass declines.
        sel::SelectIndex(t.table, "DATO");
        const std::vector<uint32_t> order = walkedRows(t.table);
        Picture walked;
        draw(t, walked, 2001, false,
             [&] { db::TableTesting::SetRowOrder(t.table, db::sequenceOrder(order)); });
        ASSERT_TRUE(t.table.Eof());
        const uint32_t walkedLast = t.table.RecNo();
        ASSERT_EQ(walkedLast, order.empty() ? 0u : order.back());

        Picture passed;
        draw(t, passed, 2001, false, [&] { sel::SelectIndex(t.table, "DATO"); });
        EXPECT_TRUE(samePicture(passed.image, walked.image));
        EXPECT_TRUE(t.table.Eof());
        EXPECT_EQ(t.table.RecNo(), walkedLast);
        ASSERT_EQ(t.table.CurrentRow(), std::optional<size_t>(order.size() - 1));
        // The rows before the last, counted and not read, are the walk's rows wherever they are asked for.
        for (size_t i = 0; i < 200; ++i) {
            const size_t row = rng() % order.size();
            t.table.MoveToRow(row);
            ASSERT_EQ(t.table.RecNo(), order[row]) << row;
        }
        EXPECT_EQ(walkedRows(t.table), order);
    }
}

// A volume that does not fit 32 bits is AsInteger's error, met where the walk meets it.
TEST(DailyVolumeGraphPass, AVolumeBeyondThirtyTwoBitsFailsAsTheWalkDoes) {
    GraphTable t({on(2001, 1, 5, 600), on(2001, 1, 10, 9999999999.0), on(2001, 1, 20, 800)});
    Picture p;
    EXPECT_THROW(draw(t, p, 2001, false, [&] { sel::SelectIndex(t.table, "DATO"); }), rtl::EConvertError);
    EXPECT_EQ(t.table.RecNo(), 2u);
    EXPECT_FALSE(t.table.ControlsDisabled());
}

}  // namespace
