#include "register/yearfile.h"

#include <string>

#include "platform/db/table.h"
#include "register/closing.h"
#include "register/core/table_name.h"

namespace reg {

namespace {
// The fixed second place for the year tables; the database layer maps the drive where there is none.
const char* const kFallbackDirectory = "K:\\VORUDORU";
}  // namespace

bool OpenYearTable(db::TDataSource& source, const QString& yearItem) {
    db::TTable& table = *source.DataSet();
    if (table.Active()) {
        // A record still being edited is posted (an untouched new one cancelled) before the table closes.
        if (!SettleBeforeClose(source)) return false;
        table.Close();
    }
    // A new year opens in natural order.
    table.setIndexName("");
    table.setTableName(TableNameOfYear(yearItem.toStdString()));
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
    return true;
}

}  // namespace reg
