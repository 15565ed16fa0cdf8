// The filter commands: each narrows the table to the records of the current record's female, male, pair
// or tank, to delivered or discarded batches, or to the batches of a day some days ago. The window's
// handlers call these with its table and fields and then redraw the graph.
#pragma once

#include <string_view>

namespace db {
class TField;
class TTable;
}  // namespace db

namespace sel {

// Opens the table if it is closed; then, unless the expression is empty or already in force, switches the
// filter off, sets the expression and switches it on under the hourglass, dropping any failure (the table
// is then left unfiltered). Expressions of at most 255 characters.
void ApplyFilter(db::TTable& table, std::string_view expression);

// "alle": the filter off and its expression empty, straight on the table.
void ShowAll(db::TTable& table);
// "mor", "far", "begge": the current record's female (mor), male (far) or both.
void FilterFemale(db::TTable& table, const db::TField& mor);
void FilterMale(db::TTable& table, const db::TField& far);
void FilterPair(db::TTable& table, const db::TField& mor, const db::TField& far);
// "levert" and "vraket": delivered and discarded batches.
void FilterDelivered(db::TTable& table);
void FilterDiscarded(db::TTable& table);
// "kar nr.": the current record's tank.
void FilterTank(db::TTable& table, const db::TField& kar);
// The day buttons "0" to "5": the batches of the day that many days before now.
void FilterDaysAgo(db::TTable& table, double days);
// "2-4": the batches of the three days from four to two days ago.
void FilterTwoToFourDaysAgo(db::TTable& table);

}  // namespace sel
