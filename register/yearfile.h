// The year's table: its opening in one of the two places.
#pragma once

#include <QString>

namespace db {
class TDataSource;
class TTable;
}  // namespace db

namespace reg {

// Points the data source's table at the year's file and opens it. An open table is settled first (see
// SettleBeforeClose); when that fails the old table stays open and the result is false. The first
// attempt to open fails silently and the other place (the working directory or K:\VORUDORU) is tried,
// which stays the first choice after; a failure there leaves this routine with the table closed.
bool OpenYearTable(db::TDataSource& source, const QString& yearItem);

}  // namespace reg
