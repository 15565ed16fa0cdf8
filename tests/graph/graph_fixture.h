// Small year tables for the graph, the picture it draws on, and the picture it should give, made from the
// rules of the scales: a day bar of k = sum div 200 covers rows 200 up to 202 - k; a month line covers rows
// 200 up to 1, dotted from its start below the picture (one pixel on, two off) with white gaps.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "graph/daily_volume.h"
#include "platform/db/dbffile.h"
#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/canvas.h"
#include "support/table_in_dir.h"

namespace graphtest {

constexpr int kW = 183;
constexpr int kH = 201;
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kRed = qRgb(200, 0, 0);
const QRgb kBlue = qRgb(0, 0, 200);

// One record: its date (none when year is 0), volume (none when absent) and female.
struct Rec {
    int year = 0, month = 0, day = 0;
    std::optional<double> volum;
    double mor = 1;
};

inline Rec on(int y, int m, int d, std::optional<double> volum, double mor = 1) {
    return {y, m, d, volum, mor};
}
inline Rec undated(std::optional<double> volum) {
    return {0, 0, 0, volum, 1};
}

// A year table holding the date, volume and female of each record, in this order.
inline void writeTable(const std::filesystem::path& file, const std::vector<Rec>& recs) {
    std::filesystem::remove(file);
    std::vector<testsupport::Values> records;
    // Built one value at a time: GCC's -O3 warns falsely of an uninitialised string when a braced list of
    // values is copied.
    for (const Rec& r : recs) {
        testsupport::Values& v = records.emplace_back();
        v.reserve(3);
        if (r.year)
            v.emplace_back(db::DateValue{int32_t(rtl::EncodeDate(r.year, r.month, r.day))});
        else
            v.emplace_back(db::Null{});
        if (r.volum)
            v.emplace_back(*r.volum);
        else
            v.emplace_back(db::Null{});
        v.emplace_back(r.mor);
    }
    testsupport::writeRecords(file, {{"DATO", 'D', 8, 0}, {"VOLUM", 'N', 14, 1}, {"MOR", 'N', 5, 0}},
                              records);
}

// A table with the two fields the graph reads (and one to filter on), over a file in a fresh directory.
struct GraphTable : testsupport::TableInDir {
    db::TDateField dato{table, "DATO"};
    db::TFloatField volum{table, "VOLUM"};
    db::TFloatField mor{table, "MOR"};

    explicit GraphTable(const std::vector<Rec>& recs, const std::string& name = "KESP01.DBF")
        : TableInDir(name) {
        writeTable(file(), recs);
        table.Open();
    }
};

// The picture of the image control: white at first, as the control makes it.
struct Picture {
    QImage image{kW, kH, QImage::Format_RGB32};
    ui::TCanvas canvas{&image};
    Picture() { image.fill(Qt::white); }
};

inline void draw(GraphTable& t, Picture& p, int year, bool overlay = false,
                 std::function<void()> selectDateOrder = nullptr) {
    graph::DrawDailyVolume({t.table, t.dato, t.volum, [&p]() -> ui::TCanvas& { return p.canvas; }, kW, kH,
                            year, overlay, std::move(selectDateOrder)});
}

// The picture expected: the rules applied by hand.
struct Expected {
    QImage image{kW, kH, QImage::Format_RGB32};
    Expected() { image.fill(Qt::white); }
    explicit Expected(const QImage& before) : image(before) {}
    Expected& monthLines() {
        for (int x : {31, 59, 90, 120, 151, 181})
            for (int y = 1; y < kH; ++y) image.setPixel(x, y, (kH - y) % 3 == 0 ? kBlack : kWhite);
        return *this;
    }
    // The bar of a day sum in column x.
    Expected& bar(int x, int sum, QRgb colour = kBlack) {
        const int k = sum / 200;
        if (x < 0 || x >= kW) return *this;
        for (int y = kH - 1; y >= kH - k + 1 && y >= 0; --y) image.setPixel(x, y, colour);
        return *this;
    }
};

inline std::string hex(QRgb c) {
    std::ostringstream s;
    s << std::hex << (c & 0xffffff);
    return s.str();
}

// Pixel-exact comparison; a failure lists the first pixels that differ.
inline ::testing::AssertionResult samePicture(const QImage& got, const QImage& want) {
    if (got.size() != want.size()) return ::testing::AssertionFailure() << "size differs";
    std::ostringstream diff;
    int n = 0;
    for (int x = 0; x < got.width(); ++x)
        for (int y = 0; y < got.height(); ++y)
            if (got.pixel(x, y) != want.pixel(x, y) && n++ < 12)
                diff << " (" << x << "," << y << ") is " << hex(got.pixel(x, y)) << " not "
                     << hex(want.pixel(x, y)) << ";";
    if (n == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << n << " pixels differ:" << diff.str();
}

}  // namespace graphtest
