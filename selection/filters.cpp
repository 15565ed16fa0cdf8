#include "selection/filters.h"

#include <exception>
#include <string>

#include "platform/db/fields.h"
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
    const bool wasHourglass = ui::Screen::Cursor() == ui::TCursor::crHourGlass;
    ui::Screen::setCursor(ui::TCursor::crHourGlass);
    try {
        table.setFiltered(false);
        table.setFilter(std::string(expression));
        table.setFiltered(true);
    } catch (const std::exception&) {
        // A refused expression ("MOR=" for a record without a female) is dropped without a message; the
        // filter was switched off first, so the table shows every record.
    }
    if (!wasHourglass) ui::Screen::setCursor(ui::TCursor::crDefault);
}

void ShowAll(db::TTable& table) {
    table.setFiltered(false);
    table.setFilter("");
}

// The numbers are taken whole: a number cut short would select another fish's or tank's batches. Each
// field is read before ApplyFilter opens a closed table, and so reads empty there.

void FilterFemale(db::TTable& table, const db::TField& mor) {
    const std::string female = mor.AsString();
    ApplyFilter(table, "MOR=" + female);
}

void FilterMale(db::TTable& table, const db::TField& far) {
    const std::string male = far.AsString();
    ApplyFilter(table, "FAR=" + male);
}

void FilterPair(db::TTable& table, const db::TField& mor, const db::TField& far) {
    const std::string female = mor.AsString();
    const std::string male = far.AsString();
    ApplyFilter(table, "MOR=" + female + " AND FAR=" + male);
}

void FilterDelivered(db::TTable& table) {
    ApplyFilter(table, "LEVERT>10");
}

void FilterDiscarded(db::TTable& table) {
    ApplyFilter(table, "ALTVRAKET=True");
}

void FilterTank(db::TTable& table, const db::TField& kar) {
    const std::string tank = kar.AsString();
    ApplyFilter(table, "KAR=" + tank);
}

void FilterDaysAgo(db::TTable& table, double days) {
    ApplyFilter(table, "DATO=" + dateDaysAgo(days));
}

void FilterTwoToFourDaysAgo(db::TTable& table) {
    const std::string from = dateDaysAgo(4);
    const std::string to = dateDaysAgo(2);
    ApplyFilter(table, "DATO>=" + from + " AND DATO<=" + to);
}

}  // namespace sel
