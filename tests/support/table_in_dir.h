// A test's own table: a file written from field definitions and records, and a dataset over a file in a
// fresh directory. A fixture declares its field objects after the dataset (they bind to it by name, and go
// before it).
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/dbffile.h"
#include "platform/db/table.h"
#include "platform/db/value.h"
#include "support/tempdir.h"

namespace testsupport {

// A record's values in the order of the file's fields; db::Null{} leaves a field blank.
using Values = std::vector<db::Value>;

// Writes a dBase IV table of these fields holding the records, in this order.
inline void writeRecords(const std::filesystem::path& file, const std::vector<db::NewField>& fields,
                         const std::vector<Values>& records) {
    db::DbfFile::create(file, 0x03, fields);
    auto f = db::DbfFile::open(file, db::OpenMode::Exclusive);
    for (const Values& values : records) {
        std::vector<uint8_t> rec = f->blankRecord();
        for (size_t i = 0; i < values.size(); ++i) f->encode(i, values[i], rec.data());
        f->appendRecord(rec.data());
    }
}

// Points a dataset at a file: its directory is the database, its name the table.
inline void nameFile(db::TTable& table, const std::filesystem::path& file) {
    table.setDatabaseName(file.parent_path().string());
    table.setTableName(file.filename().string());
}

// A fresh directory and a dataset over the file of that name in it (not opened).
struct TableInDir {
    explicit TableInDir(std::string fileName = "KESP01.DBF") : name(std::move(fileName)) {
        nameFile(table, file());
    }
    std::filesystem::path file() const { return dir / name; }

    TempDir dir;
    std::string name;
    db::TTable table;
};

}  // namespace testsupport
