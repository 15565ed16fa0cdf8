// A small year-table-like file with one field of each kind, its field objects set up as the window sets
// its own (labels, widths, formats), and a data source over it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/db/dbffile.h"
#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/application.h"
#include "support/index_fixture.h"
#include "support/table_in_dir.h"

namespace gridtest {

struct Row {
    db::Value grnr, volum, pbefru, dato, tid, vraket, enhet, motakr;
};

inline db::Value num(double v) {
    return v;
}
inline db::Value text(std::string s) {
    return db::TextValue{std::move(s)};
}
inline db::Value day(int y, int m, int d) {
    return db::DateValue{static_cast<int32_t>(rtl::EncodeDate(y, m, d))};
}
inline const db::Value empty = db::Null{};

inline std::vector<db::NewField> fileFields() {
    return {{"GRNR", 'N', 4, 0}, {"VOLUM", 'N', 8, 1},     {"PBEFRU", 'N', 6, 2}, {"DATO", 'D', 8, 0},
            {"TID", 'C', 5, 0},  {"ALTVRAKET", 'L', 1, 0}, {"ENHET", 'N', 6, 0},  {"MOTAKR", 'C', 30, 0}};
}

inline void writeTable(const std::filesystem::path& path, const std::vector<Row>& rows) {
    std::vector<testsupport::Values> records;
    for (const Row& r : rows)
        records.push_back({r.grnr, r.volum, r.pbefru, r.dato, r.tid, r.vraket, r.enhet, r.motakr});
    testsupport::writeRecords(path, fileFields(), records);
}

// Rows: group numbers 1.. with a few values of each kind in the first rows.
inline std::vector<Row> sampleRows(int n) {
    std::vector<Row> rows;
    for (int i = 1; i <= n; ++i)
        rows.push_back({num(i), num(100 * i), num(90), day(2001, 3, i), text("10:30"), false, num(i),
                        text("Mottaker " + std::to_string(i))});
    if (n >= 3) {
        rows[0] = {num(1),        num(1234.4), num(85.5), day(2001, 2, 14),
                   text("08:15"), true,        num(7),    text("Bodø")};
        rows[1] = {num(2), num(12345.6), num(100), empty, empty, false, empty, empty};
        rows[2] = {num(3), empty, empty, day(2001, 12, 31), empty, empty, num(-3), text("Ålesund")};
    }
    return rows;
}

// A table of n records of one number field, written directly: a large table made in a moment, as appending
// each record durably would take minutes.
inline void writeLargeTable(const std::filesystem::path& path, uint32_t n) {
    db::DbfFile::create(path, 0x03, fileFields());
    uint32_t recLen = 0;
    uint32_t headerLen = 0;
    std::vector<uint8_t> blank;
    {
        auto f = db::DbfFile::open(path, db::OpenMode::Exclusive);
        recLen = f->info().recordLength;
        headerLen = f->info().headerLength;
        blank = f->blankRecord();
    }
    std::vector<uint8_t> data;
    data.reserve(static_cast<size_t>(n) * recLen + 1);
    char buf[8];
    for (uint32_t i = 1; i <= n; ++i) {
        std::snprintf(buf, sizeof buf, "%4u", i % 10000);
        std::copy(buf, buf + 4, blank.begin() + 1);
        data.insert(data.end(), blank.begin(), blank.end());
    }
    data.push_back(0x1A);
    std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(4);
    const uint8_t count[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    out.write(reinterpret_cast<const char*>(count), 4);
    out.seekp(headerLen);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// The dataset with its field objects, named as the window names them.
struct GridTable : testsupport::TableInDir {
    db::TFloatField GRNR{table, "GRNR"};
    db::TFloatField VOLUM{table, "VOLUM"};
    db::TFloatField PBEFRU{table, "PBEFRU"};
    db::TDateField DATO{table, "DATO"};
    db::TStringField TID{table, "TID", 5};
    db::TBooleanField ALTVRAKET{table, "ALTVRAKET"};
    db::TSmallintField ENHET{table, "ENHET"};
    db::TStringField MOTAKR{table, "MOTAKR", 30};
    db::TDataSource source{&table};
    int beforeCancel = 0;
    int beforePost = 0;

    GridTable() : TableInDir("KESPT.DBF") {
        GRNR.setDisplayLabel("gruppe");
        GRNR.setDisplayWidth(4);
        VOLUM.setDisplayLabel("volum");
        VOLUM.setDisplayWidth(8);
        VOLUM.setDisplayFormat("##,###");
        PBEFRU.setDisplayLabel("befrukting");
        PBEFRU.setDisplayWidth(8);
        PBEFRU.setDisplayFormat("##.##%");
        DATO.setDisplayLabel("dato");
        DATO.setDisplayWidth(8);
        ALTVRAKET.setDisplayLabel("vraket");
        ALTVRAKET.setDisplayValues("Ja;Nei");
        MOTAKR.setDisplayLabel("mottaker");
        table.BeforeCancel = [this](db::TTable&) { ++beforeCancel; };
        table.BeforePost = [this](db::TTable&) { ++beforePost; };
    }
    void open(const std::vector<Row>& rows) {
        writeTable(file(), rows);
        table.Open();
    }
    // As a file whose header names a production index that lies beside it: the table opens for reading
    // only.
    void openReadOnly(const std::vector<Row>& rows) {
        writeTable(file(), rows);
        testsupport::writeUnkeepableIndex(file(), "TID");
        table.Open();
    }
};

// Collects the messages and answers the questions that would otherwise need a modal box.
struct Dialogs {
    std::vector<std::string> errors;
    std::vector<std::string> questions;
    bool answer = true;
    Dialogs() {
        ui::Application::setErrorReporter(
            [this](const std::string&, const std::string& m) { errors.push_back(m); });
        ui::Application::setConfirmer([this](const std::string& q) {
            questions.push_back(q);
            return answer;
        });
    }
    ~Dialogs() {
        ui::Application::setErrorReporter(nullptr);
        ui::Application::setConfirmer(nullptr);
    }
};

}  // namespace gridtest
