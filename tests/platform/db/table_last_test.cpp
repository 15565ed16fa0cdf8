// The last rows of a tag's order learned from the tag's end, the rows before them counted and not read:
// whatever is asked for afterwards, the rows are those a walk from the first gives, also after another
// program deleted records.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "table_fixture.h"
#include "tests/platform/db/file_process.h"

using namespace tablefixture;

namespace {

std::vector<uint32_t> walked(db::TTable& t) {
    std::vector<uint32_t> out;
    for (t.First(); !t.Eof(); t.Next()) out.push_back(t.RecNo());
    return out;
}

// Another program marks records deleted, straight in the file.
void deleteInChild(const std::filesystem::path& path, const std::vector<uint32_t>& recnos) {
    ASSERT_EQ(fileprocess::run([&] {
                  auto f = db::DbfFile::open(path, db::OpenMode::Shared);
                  for (uint32_t r : recnos) {
                      std::vector<uint8_t> rec(f->record(r), f->record(r) + f->info().recordLength);
                      rec[0] = '*';
                      f->writeRecord(r, rec.data());
                  }
                  return 0;
              }),
              0);
}

TEST(TableLast, TheLastRowsOfATagAndTheRowsBeforeThemAreTheWalksRows) {
    struct Case {
        const char* name;
        const char* filter;
        bool counted;  // the rows counted by a pass (LastOfRows), else Last
    };
    for (const Case c : {Case{"Last, every record", "", false}, Case{"Last, filtered", "MOR < 150", false},
                         Case{"counted by a pass, every record", "", true},
                         Case{"counted by a pass, filtered", "MOR < 150", true}}) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        // More bytes than Last reads at once, so that the rows before the last are counted, not read.
        constexpr int kRecords = 30000;
        const auto path = tableWithTags(dir.path(), kRecords, 300, {"DATO"});
        std::vector<uint32_t> gone;
        for (uint32_t r = 5; r <= kRecords; r += 11) gone.push_back(r);
        deleteInChild(path, gone);
        Form form(path);
        form.table.Open();
        form.table.setIndexName("DATO");
        if (*c.filter) {
            form.table.setFilter(c.filter);
            form.table.setFiltered(true);
        }
        std::vector<uint32_t> ref = walked(form.table);
        ASSERT_GT(ref.size(), 500u);
        std::mt19937 rng(3);
        auto toEnd = [&] {
            if (!c.counted) {
                form.table.Last();
                return;
            }
            const auto rows = form.table.VisitRows(3, [](size_t, const uint8_t*) {});
            ASSERT_TRUE(rows.has_value());
            ASSERT_EQ(*rows, ref.size());
            form.table.LastOfRows(*rows);
        };
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            // Learned anew: a new order.
            form.table.setIndexName("");
            form.table.setIndexName("DATO");
            toEnd();
            ASSERT_TRUE(form.table.Eof());
            ASSERT_EQ(form.table.RecNo(), ref.back());
            // Up from the end, a page at a time, and a row here and there.
            for (size_t k = 1; k < 40; ++k) {
                form.table.Prior();
                ASSERT_EQ(form.table.RecNo(), ref[ref.size() - 1 - k]) << k;
            }
            for (int i = 0; i < 30; ++i) {
                const size_t back = rng() % ref.size();
                ASSERT_TRUE(form.table.MoveToRecNo(ref[ref.size() - 1 - back]));
                ASSERT_EQ(form.table.RecNo(), ref[ref.size() - 1 - back]);
                // Counted by a pass either way, the rows past the gap stand where the walk has them.
                ASSERT_EQ(form.table.CurrentRow(), std::optional<size_t>(ref.size() - 1 - back));
            }
            form.table.FetchRowsAt(ref.size() / 2, 20);
            ASSERT_EQ(form.table.RowsKnown(), ref.size());
            for (size_t row = ref.size() / 2; row < ref.size() / 2 + 20; ++row) {
                form.table.MoveToRow(row);
                ASSERT_EQ(form.table.RecNo(), ref[row]) << row;
            }
            EXPECT_EQ(walked(form.table), ref);
            EXPECT_EQ(form.table.RowsKnown(), ref.size());
            // Another program deletes the last rows' records and some before them.
            const std::vector<uint32_t> more = {ref.back(), ref[ref.size() - 2], ref[ref.size() / 3], ref[7]};
            deleteInChild(path, more);
            form.table.Refresh();
            std::erase_if(ref,
                          [&](uint32_t r) { return std::find(more.begin(), more.end(), r) != more.end(); });
        }
    }
}

}  // namespace
