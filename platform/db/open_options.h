// What a table file, its index and the engine's lookups for it are opened with.
#pragma once

#include "platform/db/fileops.h"

namespace db {

struct OpenOptions {
    // The system calls of everything the opening leads to: the lookups that find the table, its file, its
    // index and the temporary files of an index build. Must outlive what is opened with it.
    FileOps* fileOps = &systemFileOps();
};

}  // namespace db
