// The production index over its table's life: found beside the table as it opens (a .MDX kept in step with
// the table; a .CDX this engine cannot keep leaves the table read-only), hooked into the table's writes,
// put right where a crash or another program left it out of step, written when the first tag is added, and
// let go with the table.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/db/dbffile.h"
#include "platform/db/mdx_index.h"

namespace db {

struct OpenedIndex {
    // nullptr: the table opens without tags (none named, missing, damaged, or stale where it cannot be set
    // right).
    std::unique_ptr<MdxIndex> index;
    // Why the table may not be changed (the file's own reason, or an index its writes would leave wrong),
    // naming the file; empty when it may.
    std::string readOnlyReason;
};

// The production index the header of the open file (at path) names. A missing or damaged one throws
// nothing: the table opens without its tags (kesp-dbf check says why), and the next AddIndex writes a new
// one. Where the table may be written the index is its write hook and is set right before a tag is used.
OpenedIndex openProductionIndex(const std::filesystem::path& path, DbfFile& file);

// The index a first tag goes into, for a table (at path, open exclusively) that has none open: one beside
// it that the header does not name, its tags built anew, or else a new file without tags; hooked into the
// table's writes.
std::unique_ptr<MdxIndex> indexForFirstTag(const std::filesystem::path& path, DbfFile& file);

// Closes the table and then its index, which the file's writes go through until it is gone.
void closeWithIndex(std::unique_ptr<DbfFile>& file, std::unique_ptr<MdxIndex>& index) noexcept;

}  // namespace db
