// The grid's order: an index named after the one field it orders by, added to the table's production
// index when it is missing.
#pragma once

#include <cstdint>
#include <string_view>

namespace db {
class TTable;
}

namespace ui {
struct TColumn;
}

namespace sel {

// The set of options for a new index; the empty set is 0.
using TIndexOptions = uint32_t;

// Selects the index of that name on an open table (nothing while closed); when that fails the index is
// made over the field of the same name and selected again, and a second failure leaves this routine,
// saying why the index could not be made.
void SelectIndex(db::TTable& table, std::string_view indexName);
// Adds an index over the fields to the open table's production index, opening the table exclusively
// for it when it is shared; lets no failure out. However it ends, the table is left as it was found: in
// the same access mode, open, with the same record current where it still is one.
void MakeIndex(db::TTable& table, std::string_view indexName, std::string_view fields, TIndexOptions options);
// A click on a column title: the grid in the order of that column's field.
void SortByColumn(db::TTable& table, const ui::TColumn& column);

}  // namespace sel
