// What `kesp-dbf check` says about a table file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/open_options.h"

namespace db {

// Problems with a table file, one Norwegian line each; empty when nothing is wrong. Never throws: a file
// that cannot be opened at all gives one line. Every system call goes through options.fileOps.
std::vector<std::string> checkTableFile(const std::filesystem::path& path, const OpenOptions& options = {});

}  // namespace db
