#include "selection/filters.h"

#include <exception>
#include <string>

#include "platform/db/table.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/screen.h"

namespace sel {

namespace {

// The date `days` before now as the first 8 characters of the date-and-time text: with the short date
// form dd.mm.yy exactly the date. The time of day stays, so the day is the calendar's.
std::string dateDaysAgo(double days) {
    return rtl::DateTimeToStr(rtl::Now() - days).substr(0, 8);
}

}  // namespace

void ApplyFilter(db::TTable& table, std::string_view expression) {
    if (!table.Active()) table.Open();
    if (expression.empty()) return;
    // The command in force given again costs nothing: the rows are not learned anew, the cursor untouched.
    if (table.Filtered() && table.Filter() == expression) return;
    const ui::TScopedHourGlass hourglass;
    try {
        table.setFiltered(false);
        table.setFilter(std::string(expression));
        table.setFiltered(true);
    } catch (const std::exception&) {
        // A refused expression ("MOR=" for a record without a female) is dropped without a message; the
        // filter was switched off first, so the table shows every record.
    }
}

void ShowAll(db::TTable& table) {
    table.setFiltered(false);
    table.setFilter("");
}

std::string FemaleExpression(std::string_view female) {
    return "MOR=" + std::string(female);
}

std::string MaleExpression(std::string_view male) {
    return "FAR=" + std::string(male);
}

std::string PairExpression(std::string_view female, std::string_view male) {
    return "MOR=" + std::string(female) + " AND FAR=" + std::string(male);
}

std::string DeliveredExpression() {
    return "LEVERT>10";
}

std::string DiscardedExpression() {
    return "ALTVRAKET=True";
}

std::string TankExpression(std::string_view tank) {
    return "KAR=" + std::string(tank);
}

std::string DaysAgoExpression(double days) {
    return "DATO=" + dateDaysAgo(days);
}

std::string TwoToFourDaysAgoExpression() {
    const std::string from = dateDaysAgo(4);
    const std::string to = dateDaysAgo(2);
    return "DATO>=" + from + " AND DATO<=" + to;
}

}  // namespace sel
