// Where a tool may write its output: never over a table or an index, which renamed into place it would
// replace.
#pragma once

#include <filesystem>

namespace tools {

// A name a dBase table, index or memo file goes by (.DBF, .MDX, .NDX, .CDX, .DBT, .FPT, in any case).
bool tableOrIndexName(const std::filesystem::path& p);

// Whether an existing file (or what a link names) is a dBase table or index, whatever its name says.
bool holdsTableOrIndex(const std::filesystem::path& p);

// Whether output must not be written: it is the table itself (through links too), it holds a table or an
// index, or it is named as a table or an index is.
bool refusedTarget(const std::filesystem::path& output, const std::filesystem::path& table);

}  // namespace tools
