#include "selection/filters.h"

#include "platform/db/fields.h"
#include "platform/db/table.h"

namespace sel {

// The filter commands are not built yet: each does nothing for now.

void ApplyFilter(db::TTable&, std::string_view) {}

void ShowAll(db::TTable&) {}
void FilterFemale(db::TTable&, const db::TField&) {}
void FilterMale(db::TTable&, const db::TField&) {}
void FilterPair(db::TTable&, const db::TField&, const db::TField&) {}
void FilterDelivered(db::TTable&) {}
void FilterDiscarded(db::TTable&) {}
void FilterTank(db::TTable&, const db::TField&) {}
void FilterDaysAgo(db::TTable&, double) {}
void FilterTwoToFourDaysAgo(db::TTable&) {}

}  // namespace sel
