// Small tables for the dataset's tests, written through the file layer into a temporary directory, and a
// form-like holder of field objects over them.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/dbffile.h"
#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "support/table_in_dir.h"
#include "support/tempdir.h"

namespace tablefixture {

// Field name and value of one record; a record whose first entry is {"*", ...} is written deleted.
using Row = std::vector<std::pair<std::string, db::Value>>;

inline std::vector<db::NewField> standardFields() {
    return {
        {"GRNR", 'N', 8, 1}, {"MOR", 'N', 6, 0}, {"VOLUM", 'N', 10, 2}, {"PBEFRU", 'N', 6, 2},
        {"DATO", 'D', 8, 0}, {"TID", 'C', 5, 0}, {"ALTVRAKET", 'L', 1}, {"ENHET", 'N', 6, 0},
        {"MOTAKR", 'C', 30}, {"EKSTRA", 'C', 4},  // not bound by the form: stays hidden
    };
}

inline std::vector<uint8_t> recordOf(const db::DbfFile& f, const Row& row) {
    std::vector<uint8_t> rec = f.blankRecord();
    for (const auto& [name, value] : row) {
        if (name == "*") {
            rec[0] = '*';
            continue;
        }
        int idx = f.fieldIndex(name);
        if (idx < 0) throw std::runtime_error("fixture: no field " + name);
        f.encode(static_cast<size_t>(idx), value, rec.data());
    }
    return rec;
}

// Writes a dBase IV table with the given fields and records.
inline std::filesystem::path makeTable(const std::filesystem::path& path, const std::vector<Row>& rows,
                                       std::vector<db::NewField> fields = standardFields()) {
    db::DbfFile::create(path, 0x03, fields);
    auto f = db::DbfFile::open(path, db::OpenMode::Shared);
    for (const Row& r : rows) f->appendRecord(recordOf(*f, r).data());
    return path;
}

// The file's header as the file layer reads it, for tests that decode record bytes themselves (a row
// predicate, for one).
inline db::HeaderInfo headerOf(const std::filesystem::path& path) {
    return db::DbfFile::open(path, db::OpenMode::ReadOnly)->info();
}

// Decodes a field of record bytes by name.
inline db::Value valueOf(const db::HeaderInfo& h, std::string_view field, const uint8_t* record) {
    for (const db::FieldDef& f : h.fields)
        if (f.name == field) return db::decodeField(h, f, record);
    throw std::runtime_error("no field " + std::string(field));
}

inline uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Raw header facts of a file on disk.
struct RawHeader {
    uint32_t count, headerLength, recordLength;
};
inline RawHeader rawHeader(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    uint8_t h[32] = {};
    in.read(reinterpret_cast<char*>(h), 32);
    return {le32(h + 4), le16(h + 8), le16(h + 10)};
}

// Appends many records at once behind the file layer's back (as another program would), with the count in
// the header; used where appending one durable record at a time would take too long.
inline void appendRaw(const std::filesystem::path& path, const std::vector<uint8_t>& records) {
    RawHeader h = rawHeader(path);
    std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(static_cast<std::streamoff>(h.headerLength) +
             static_cast<std::streamoff>(h.count) * h.recordLength);
    io.write(reinterpret_cast<const char*>(records.data()), static_cast<std::streamsize>(records.size()));
    const char eof = 0x1A;
    io.write(&eof, 1);
    const uint32_t n = h.count + static_cast<uint32_t>(records.size() / h.recordLength);
    uint8_t c[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                    static_cast<uint8_t>(n >> 24)};
    io.seekp(4);
    io.write(reinterpret_cast<const char*>(c), 4);
}

// Byte 0 (deletion flag) of record recno as it stands in the file.
inline char flagOnDisk(const std::filesystem::path& path, uint32_t recno) {
    RawHeader h = rawHeader(path);
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(h.headerLength) +
             static_cast<std::streamoff>(recno - 1) * h.recordLength);
    char c = 0;
    in.read(&c, 1);
    return c;
}

inline void setHeaderByte(const std::filesystem::path& path, std::streamoff at, uint8_t value) {
    std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(at);
    io.write(reinterpret_cast<const char*>(&value), 1);
}

// The fields of the form, declared after the table so that they go first.
struct Form {
    db::TTable table;
    db::TFloatField grnr{table, "GRNR"};
    db::TFloatField mor{table, "MOR"};
    db::TFloatField volum{table, "VOLUM"};
    db::TFloatField pbefru{table, "PBEFRU"};
    db::TDateField dato{table, "DATO"};
    db::TStringField tid{table, "TID", 5};
    db::TBooleanField altvraket{table, "ALTVRAKET"};
    db::TSmallintField enhet{table, "ENHET"};
    db::TStringField motakr{table, "MOTAKR", 30};

    explicit Form(const std::filesystem::path& file) {
        testsupport::nameFile(table, file);
        volum.setDisplayFormat("##,###");
        pbefru.setDisplayFormat("##.##%");
        altvraket.setDisplayValues("Ja;Nei");
    }
};

// A year's table of `records` records in dir (group numbers from 1, females spread over `females` numbers,
// dates over 120 days) with the given tags in its production index.
inline std::filesystem::path tableWithTags(const std::filesystem::path& dir, int records, int females,
                                           std::initializer_list<const char*> tags) {
    const auto path = makeTable(dir / "KESP01.DBF", {});
    {
        auto f = db::DbfFile::open(path, db::OpenMode::Shared);
        std::vector<uint8_t> all;
        for (int i = 0; i < records; ++i) {
            const auto rec = recordOf(*f, {{"GRNR", static_cast<double>(i + 1)},
                                           {"MOR", static_cast<double>((i * 37) % females)},
                                           {"DATO", db::DateValue{36900 + (i * 13) % 120}}});
            all.insert(all.end(), rec.begin(), rec.end());
        }
        appendRaw(path, all);
    }
    Form form(path);
    form.table.setExclusive(true);
    form.table.Open();
    for (const char* tag : tags) form.table.AddIndex(tag, tag, {});
    return path;
}

// GRNR of every row, walking from the first.
inline std::vector<double> groupNumbers(db::TTable& t, db::TField& grnr) {
    std::vector<double> out;
    for (t.First(); !t.Eof(); t.Next()) out.push_back(grnr.AsFloat());
    return out;
}

// A table of the given rows in a temporary directory, open through the fixture form.
struct Opened {
    testsupport::TempDir dir;
    std::unique_ptr<Form> form;
    explicit Opened(std::vector<Row> rows) {
        makeTable(dir / "T.DBF", rows);
        form = std::make_unique<Form>(dir / "T.DBF");
        form->table.Open();
    }
    Form* operator->() { return form.get(); }
};

}  // namespace tablefixture
