#include "app/Kespunit.h"

// Sorting by a column title and the indexes made on demand are not built yet.

void VelgIndeks(db::TTable&, std::string_view) {}

void LagIndeks(db::TTable&, std::string_view, std::string_view, TIndexOptions) {}

void TKespForm::DBGrid1TitleClick(const ui::TColumn&) {}
