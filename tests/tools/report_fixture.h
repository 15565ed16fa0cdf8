// Small spawning registers written record by record, for the report's tests.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/db/codepage.h"
#include "platform/db/dbffile.h"
#include "platform/rtl/datetime.h"
#include "register/core/record_layout.h"
#include "tools/sample_data.h"

namespace reportfix {

struct Rec {
    std::map<std::string, db::Value> values;  // by field name; the rest stay empty
    bool deleted = false;
};

inline db::Value day(int y, int m, int d) {
    return db::DateValue{static_cast<int32_t>(rtl::EncodeDate(y, m, d))};
}
inline int32_t dayNo(int y, int m, int d) {
    return static_cast<int32_t>(rtl::EncodeDate(y, m, d));
}

// The 29 fields of the yearly table, as the sample tables have them.
inline std::filesystem::path writeTable(const std::filesystem::path& p, const std::vector<Rec>& recs) {
    db::DbfFile::create(p, 0x03, reg::FileFields(), db::driverOfCodePage(865));
    auto f = db::DbfFile::open(p, db::OpenMode::Exclusive);
    for (const Rec& r : recs) {
        auto bytes = f->blankRecord();
        for (const auto& [name, v] : r.values)
            f->encode(static_cast<size_t>(f->fieldIndex(name)), v, bytes.data());
        if (r.deleted) bytes[0] = '*';
        f->appendRecord(bytes.data());
    }
    return p;
}

}  // namespace reportfix
