// Where tables are: names found regardless of case, and drive paths mapped onto this system. The
// directories are listed and the environment read through the system calls given.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/db/fileops.h"

namespace db {

// The file name inside dir that equals name ignoring case (KESP01.DBF or kesp01.dbf); std::nullopt if none.
std::optional<std::filesystem::path> findCaseInsensitive(const std::filesystem::path& dir,
                                                         std::string_view name,
                                                         FileOps& ops = systemFileOps());

// A DatabaseName as a directory of this system: empty is the working directory; a Windows path with a drive
// letter ("K:\VORUDORU") maps the drive to $KESP_<letter>_DRIVE (default /mnt/<letter>), backslashes to
// slashes, and each component is found ignoring case.
std::filesystem::path resolveDatabaseDir(std::string_view databaseName, FileOps& ops = systemFileOps());

}  // namespace db
