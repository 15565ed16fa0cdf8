// The year's table file: its name from an item of the year list, and the year a file's name stands for.
#pragma once

#include <string>
#include <string_view>

namespace reg {

// "KESP" + the year part + ".DBF": the year part is the item text (UTF-8) cut to four characters, less its
// first two ("2001" gives KESP01.DBF).
std::string TableNameOfYear(std::string_view item);

// The year a table's name stands for ("KESP01.DBF": 2001, "kesp97.dbf": 1997, two digits from 80 on in the
// 1900s); 0 for any other name.
int YearOfTableName(std::string_view fileName);

}  // namespace reg
