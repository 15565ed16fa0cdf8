// The entries of a tag being built come out in the tag's order with their keys byte for byte, whether they
// fit in one run or go through a temporary file in many runs that are merged.
#include "platform/db/tag_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace {

using db::mdx::TagInfo;

struct Entry {
    std::vector<uint8_t> key;
    uint32_t recno;
};

TagInfo tagOf(char type, bool descending) {
    TagInfo t;
    t.name = "T";
    t.keyType = type;
    t.keyLength = type == 'C' ? 10 : (type == 'D' ? 8 : 12);
    t.keyFormat = descending ? 0x18 : 0x10;
    return t;
}

// Keys as makeKey makes them, with many ties: numbers of both signs, zero and fractions; days with blanks;
// text with Norwegian letters and spaces.
std::vector<Entry> entriesFor(const TagInfo& t, size_t n, bool blankDays) {
    std::mt19937 rng(20010401);
    std::vector<Entry> out;
    for (uint32_t r = 1; r <= n; ++r) {
        std::vector<uint8_t> key(t.keyLength);
        if (t.keyType == 'D') {
            const double jd =
                blankDays && rng() % 7 == 0 ? 0.0 : 2451911.0 + static_cast<double>(rng() % 400);
            uint64_t bits;
            std::memcpy(&bits, &jd, 8);
            for (int i = 0; i < 8; ++i) key[static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
        } else if (t.keyType == 'C') {
            static const uint8_t kLetters[] = {' ', 'A', 'B', 'a', 0x91, 0x9B, 0x86, 0xF8};
            for (auto& b : key) b = kLetters[rng() % 3 == 0 ? 0 : rng() % sizeof kLetters];
        } else {
            static const double kValues[] = {0,      -0.0, 1,    -1,    0.5, -0.5, 12.25,
                                             -12.25, 1e9,  -1e9, 0.001, 680, -3};
            db::mdx::numericKey(kValues[rng() % std::size(kValues)] * (rng() % 3 + 1), key.data());
        }
        out.push_back({std::move(key), r});
    }
    return out;
}

TEST(EntrySorter, EveryKeyTypeComesOutInTheTagsOrderInOneRunAndInManyMerged) {
    // Dates without blanks span a year: counted into place rather than compared.
    const struct {
        char type;
        bool blankDays;
    } kinds[] = {{'D', true}, {'D', false}, {'N', false}, {'C', false}};
    for (const auto [type, blankDays] : kinds) {
        for (const bool descending : {false, true}) {
            for (const size_t budget : {db::mdx::EntrySorter::kBudget, size_t{300}}) {
                // 200,000 in one run: sorted in three parts side by side, then merged.
                for (const size_t n : {size_t{0}, size_t{1}, size_t{2000}, size_t{200000}}) {
                    if (n > 2000 && budget != db::mdx::EntrySorter::kBudget) continue;
                    SCOPED_TRACE(std::string(1, type) + (blankDays ? " with blanks" : "") +
                                 (descending ? " descending" : " ascending") + " budget " +
                                 std::to_string(budget) + " entries " + std::to_string(n));
                    const TagInfo t = tagOf(type, descending);
                    const auto entries = entriesFor(t, n, blankDays);
                    auto want = entries;
                    std::stable_sort(want.begin(), want.end(), [&](const Entry& a, const Entry& b) {
                        return db::mdx::compareKeys(t, a.key.data(), b.key.data()) < 0;
                    });

                    testsupport::TempDir dir;
                    db::mdx::EntrySorter sorter(t, dir.path(), db::systemFileOps(), budget, n);
                    for (const Entry& e : entries) sorter.add(e.key.data(), e.recno);
                    std::vector<Entry> got;
                    Entry e{std::vector<uint8_t>(t.keyLength), 0};
                    while (sorter.next(e.key.data(), e.recno)) got.push_back(e);

                    ASSERT_EQ(got.size(), want.size());
                    for (size_t i = 0; i < got.size(); ++i) {
                        ASSERT_EQ(got[i].recno, want[i].recno) << "entry " << i;
                        ASSERT_EQ(got[i].key, want[i].key) << "entry " << i;
                    }
                    EXPECT_EQ(sorter.runsWritten() > 1, budget < 1000 && n > 100);
                    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // the runs' file has no name
                }
            }
        }
    }
}

}  // namespace
