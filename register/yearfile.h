// The name of a year's table file.
#pragma once

#include <QString>

// "KESP" + the year part + ".DBF": the year part is the item text cut to four characters, less its first
// two ("2001" gives KESP01.DBF).
QString TableNameOfYear(const QString& item);
