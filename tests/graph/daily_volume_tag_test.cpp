// The graph over the table's own "DATO" tag, made on demand in its production index.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "graph/graph_fixture.h"
#include "selection/sort.h"

namespace {

using namespace graphtest;

std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The records stand out of date order in the file; the tag puts the late entry of 5 January in its day, the
// record without a date and the one of the year before first, and the latest date last.
TEST(DailyVolumeGraphTag, TheDateTagOrdersTheWalkAndARedrawChangesNothingInTheIndex) {
    GraphTable t({on(2001, 1, 20, 800), on(2001, 1, 5, 600), undated(5000), on(2001, 1, 10, 1000),
                  on(2000, 12, 31, 3000), on(2001, 1, 5, 400)});
    Picture p;
    const auto selectDateOrder = [&] { sel::SelectIndex(t.table, "DATO"); };
    draw(t, p, 2001, false, selectDateOrder);
    const QImage want = Expected().monthLines().bar(4, 1000).bar(9, 1000).bar(19, 800).image;
    EXPECT_TRUE(samePicture(p.image, want));
    EXPECT_EQ(t.table.IndexName(), "DATO");
    EXPECT_TRUE(t.table.Eof());
    EXPECT_EQ(t.table.RecNo(), 1u) << "the table stands on the latest date";

    const auto mdx = t.dir / "KESP01.MDX";
    ASSERT_TRUE(std::filesystem::exists(mdx));
    const std::string index = bytesOf(mdx);
    const auto written = std::filesystem::last_write_time(mdx);
    t.table.First();
    draw(t, p, 2001, false, selectDateOrder);
    EXPECT_TRUE(samePicture(p.image, want));
    EXPECT_EQ(t.table.RecNo(), 1u);
    EXPECT_EQ(bytesOf(mdx), index) << "a redraw finds the tag and changes nothing in it";
    EXPECT_EQ(std::filesystem::last_write_time(mdx), written);
}

}  // namespace
