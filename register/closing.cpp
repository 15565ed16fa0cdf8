#include "register/closing.h"

#include "platform/db/table.h"
#include "platform/ui/application.h"

namespace reg {

bool SettleBeforeClose(db::TDataSource& source) {
    db::TTable* table = source.DataSet();
    if (!table || !table->Active()) return true;
    if (!source.CommitHeld()) return false;
    bool settled = false;
    ui::guarded([&] {
        table->CheckBrowseMode();
        settled = true;
    });
    return settled;
}

}  // namespace reg
