// How the spawning record's fields show in the grid: labels, widths and formats.
#pragma once

namespace db {
class TTable;
}

namespace reg {

// Sets the labels, widths and formats of the table's field objects by name; the grid takes its columns
// from them. Fields 17 to 29 keep the defaults: titled by their names, as wide as their kinds.
void SetFieldDisplay(db::TTable& table);

}  // namespace reg
