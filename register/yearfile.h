// The year's table: its opening in one of the two places.
#pragma once

#include <string_view>

namespace db {
class TTable;
}

namespace reg {

// Points the table at the year's file and opens it; an open table is closed first (settle it before, see
// SettleBeforeClose). The first attempt to open fails silently and the other place (the working directory
// or K:\VORUDORU) is tried, which stays the first choice after; a failure there leaves this routine with
// the table closed.
void OpenYearTable(db::TTable& table, std::string_view yearItem);

}  // namespace reg
