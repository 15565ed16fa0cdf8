#include "register/yearfile.h"

#include <string>

#include "platform/db/table.h"
#include "register/core/table_name.h"

namespace reg {

namespace {
// The fixed second place for the year tables; the database layer maps the drive where there is none.
const char* const kFallbackDirectory = "K:\\VORUDORU";
}  // namespace

void OpenYearTable(db::TTable& table, std::string_view yearItem) {
    if (table.Active()) table.Close();
    // A new year opens in natural order.
    table.setIndexName("");
    table.setTableName(TableNameOfYear(yearItem));
    bool firstFailed = false;
    try {
        table.Open();
    } catch (...) {
        firstFailed = true;
    }
    if (firstFailed) {
        table.setDatabaseName(table.DatabaseName().empty() ? kFallbackDirectory : "");
        table.Open();
    }
}

}  // namespace reg
