#include "app/Kespunit.h"

// The record entry rules (group number, carried week and tank, fertilised yield) are not built yet: the
// three table events are bound and do nothing for now.

void TKespForm::TableNewRecord(db::TTable&) {}

void TKespForm::TableBeforePost(db::TTable&) {}

void TKespForm::TableBeforeCancel(db::TTable&) {}
