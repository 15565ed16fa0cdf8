#include "register/closing.h"

#include "platform/db/table.h"

namespace reg {

bool SettleBeforeClose(db::TDataSource& source) {
    db::TTable* table = source.DataSet();
    if (!table || !table->Active()) return true;
    if (!source.CommitHeld()) return false;
    table->CheckBrowseMode();
    return true;
}

}  // namespace reg
