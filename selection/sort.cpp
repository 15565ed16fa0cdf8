#include "selection/sort.h"

#include "platform/db/table.h"
#include "platform/ui/dbgrid.h"

namespace sel {

// Sorting by a column title and the indexes made on demand are not built yet.

void SelectIndex(db::TTable&, std::string_view) {}

void MakeIndex(db::TTable&, std::string_view, std::string_view, TIndexOptions) {}

void SortByColumn(db::TTable&, const ui::TColumn&) {}

}  // namespace sel
