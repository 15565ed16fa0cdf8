// A production index beside a test table with a tag this engine reads but cannot keep in step (its key
// expression is not a lone field), as another dBase program may leave one: the table opens read-only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/db/dbffile.h"
#include "platform/db/mdx_index.h"

namespace testsupport {

inline void writeUnkeepableIndex(const std::filesystem::path& dbf, const std::string& field,
                                 const std::string& expression = "UPPER(TID)+TID") {
    const auto mdx = dbf.parent_path() / (dbf.stem().string() + ".MDX");
    {
        auto file = db::DbfFile::open(dbf, db::OpenMode::Exclusive);
        auto ix = db::MdxIndex::create(mdx, *file);
        ix->addTag(field, file->fieldIndex(field), *file);
        file->markProductionIndex(file->fieldIndex(field));
    }
    std::fstream io(mdx, std::ios::binary | std::ios::in | std::ios::out);
    uint8_t entry[4] = {};
    io.seekg(544);
    io.read(reinterpret_cast<char*>(entry), 4);
    const uint32_t page =
        entry[0] | (entry[1] << 8) | (entry[2] << 16) | (static_cast<uint32_t>(entry[3]) << 24);
    // the expression in its 220-byte slot, padded with zeros (GCC 12 at -O3 misreads a replace() here)
    std::string text = expression;
    text.resize(std::max(text.size(), std::size_t{220}), '\0');
    io.seekp(static_cast<std::streamoff>(page) * 512 + 24);
    io.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace testsupport
