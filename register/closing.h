// Closing the yearly table without losing what the user typed.
#pragma once

namespace db {
class TDataSource;
}

namespace reg {

// Brings the data source's open table back to browsing before it is closed: text still being typed in a
// grid cell goes into the record, then a changed record is posted (its BeforePost runs) and an untouched
// new one cancelled (its BeforeCancel runs). When that fails the table and the record stay as they were: a
// refused entry gives false (the control that holds it has said why), a failed post throws its error for
// the caller to show.
bool SettleBeforeClose(db::TDataSource& source);

}  // namespace reg
