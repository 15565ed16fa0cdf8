// What `kesp-dbf check` says about a table file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace db {

// Problems with a table file, one Norwegian line each; empty when nothing is wrong. Never throws: a file
// that cannot be opened at all gives one line.
std::vector<std::string> checkTableFile(const std::filesystem::path& path);

}  // namespace db
