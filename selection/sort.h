// The grid's order: an index named after the one field it orders by, added to the table's production
// index when it is missing.
#pragma once

#include <string_view>

namespace db {
class TTable;
}

namespace sel {

// Selects the index of that name on an open table (nothing while closed); when that fails the index is
// made over the field of the same name and selected again, and a second failure leaves this routine,
// saying why the index could not be made. The index is added to the table's production index with the
// table opened exclusively for it when it is shared; however that ends, the table is left as it was found:
// in the same access mode, open, with the same record current where it still is one. A column title's
// click passes the column's field name.
void SelectIndex(db::TTable& table, std::string_view indexName);

}  // namespace sel
