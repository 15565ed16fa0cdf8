// The season page of a sample table is the same byte for byte as before it was written on several threads
// from fields read in place; and the work side by side gives what the work in one thread gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "support/tempdir.h"
#include "tools/report/html.h"
#include "tools/report/page.h"
#include "tools/report/season.h"
#include "tools/report/side_by_side.h"
#include "tools/sample_data.h"

namespace {

uint64_t fnv1a(std::string_view s) {
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ULL;
    return h;
}

// Digests of the pages the report wrote for this sample, one record at a time through the general decoder and
// a string for every figure, before its reading and writing were made fast. A change to the sample's
// generator changes them too; a change to the report's output must not.
TEST(ReportPage, SampleSeasonIsTheSameByteForByte) {
    testsupport::TempDir tmp;
    // Enough records to be read in parts and written in many pieces.
    const auto file = tmp / "KESP01.DBF";
    sample::writeTable(file, sample::YearPlan(2001, sample::defaultSeed(2001), 70000));
    const report::Season s = report::readSeason(file);
    const int32_t reference = static_cast<int32_t>(rtl::EncodeDate(2001, 3, 20));
    const int32_t today = static_cast<int32_t>(rtl::EncodeDate(2001, 4, 2));
    {
        report::Html out;
        report::writeReport(out, s, reference, today);
        EXPECT_EQ(out.str().size(), 23391763u);
        EXPECT_EQ(fnv1a(out.str()), 0x677db55e18e15456ULL);
    }
    {
        report::Html out;
        report::writeReportAsOf(out, s, reference, today);
        EXPECT_EQ(out.str().size(), 10859057u);
        EXPECT_EQ(fnv1a(out.str()), 0xb5e125e724f14730ULL);
    }
}

// Pieces of very different sizes, some larger than the buffer's step, on any number of threads.
TEST(ReportPage, PiecesComeInTheirOrderOnAnyNumberOfThreads) {
    std::mt19937 rng(7);
    std::vector<size_t> sizes(120);
    for (size_t& n : sizes) n = rng() % 10 == 0 ? rng() % 2500000 : rng() % 200;
    auto write = [&](report::Html& out, size_t i) {
        out << "<" << std::to_string(i) << ">" << std::string(sizes[i], static_cast<char>('a' + i % 26));
    };
    std::string one;
    {
        report::Html out;
        report::writeInOrder(out, sizes.size(), write, 1);
        one = out.str();
    }
    for (size_t threads : {2u, 3u, 8u, 32u}) {
        report::Html out;
        out << "head";
        report::writeInOrder(out, sizes.size(), write, threads);
        EXPECT_EQ(out.str(), "head" + one) << threads << " threads";
    }
}

TEST(ReportPage, AThrowFromAPieceEndsTheWorkAndIsThrownToTheCaller) {
    for (size_t threads : {1u, 4u}) {
        report::Html out;
        EXPECT_THROW(report::writeInOrder(
                         out, 100,
                         [](report::Html& o, size_t i) {
                             if (i == 37) throw std::runtime_error("stykke 37");
                             o << "x";
                         },
                         threads),
                     std::runtime_error);
    }
}

// Keys with many equal first fields, so that the merges meet ties of all but the last.
TEST(ReportPage, SortInPartsFindsTheOneOrder) {
    struct Key {
        double a;
        int32_t b;
        uint32_t i;
    };
    std::mt19937 rng(11);
    std::vector<Key> keys;
    for (uint32_t i = 0; i < 300000; ++i)
        keys.push_back({static_cast<double>(rng() % 50), static_cast<int32_t>(rng() % 7) - 3, i});
    std::shuffle(keys.begin(), keys.end(), rng);
    auto less = [](const Key& x, const Key& y) {
        if (x.a != y.a) return x.a < y.a;
        if (x.b != y.b) return x.b < y.b;
        return x.i < y.i;
    };
    std::vector<Key> want = keys;
    std::sort(want.begin(), want.end(), less);
    for (size_t threads : {2u, 3u, 8u}) {
        std::vector<Key> got = keys;
        report::sortSideBySide(got, less, threads);
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); ++k)
            ASSERT_EQ(got[k].i, want[k].i) << threads << " threads, at " << k;
    }
}

}  // namespace
