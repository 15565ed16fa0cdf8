#include "register/closing.h"

#include "platform/db/table.h"
#include "platform/ui/application.h"
#include "platform/ui/dbgrid.h"

namespace reg {

bool SettleBeforeClose(db::TDataSource& source) {
    db::TTable* table = source.DataSet();
    if (!table || !table->Active()) return true;
    if (!ui::TDBGrid::CommitEditors(&source)) return false;
    bool settled = false;
    ui::guarded([&] {
        table->CheckBrowseMode();
        settled = true;
    });
    return settled;
}

}  // namespace reg
