// The filter commands: each narrows the table to the records of the current record's female, male, pair
// or tank, to delivered or discarded batches, or to the batches of a day some days ago. The window's
// handlers build the expression from the current record's values, apply it and then redraw the graph.
#pragma once

#include <string>
#include <string_view>

namespace db {
class TTable;
}

namespace sel {

// Opens the table if it is closed; then, unless the expression is empty or already in force, switches the
// filter off, sets the expression and switches it on under the hourglass, dropping any failure (the table
// is then left unfiltered). Expressions of at most 255 characters.
void ApplyFilter(db::TTable& table, std::string_view expression);

// "alle": the filter off and its expression empty, straight on the table.
void ShowAll(db::TTable& table);

// The commands' expressions, from the current record's values as their fields give them as text. The
// numbers are taken whole: a number cut short would select another fish's or tank's batches.
// "mor", "far", "begge": the female, the male, or both.
std::string FemaleExpression(std::string_view female);
std::string MaleExpression(std::string_view male);
std::string PairExpression(std::string_view female, std::string_view male);
// "levert" and "vraket": delivered and discarded batches.
std::string DeliveredExpression();
std::string DiscardedExpression();
// "kar nr.": the tank.
std::string TankExpression(std::string_view tank);
// The day buttons "0" to "5": the batches of the day that many days before now.
std::string DaysAgoExpression(double days);
// "2-4": the batches of the three days from four to two days ago.
std::string TwoToFourDaysAgoExpression();

}  // namespace sel
