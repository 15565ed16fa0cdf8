// A table's live records as a spreadsheet workbook (.xlsx): what `kesp-dbf xlsx` writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace db {
class DbfFile;
}

namespace xlsxexport {

// The most records one sheet holds below its header row.
inline constexpr uint32_t kMaxRecords = 1048575;

// One sheet named `sheetName` (cut to the 31 characters a sheet name may have, characters a sheet name
// cannot hold replaced by '_'): a bold, frozen header row of field names, then one row per live record.
// Numbers are numbers shown with the grid's decimals, dates are dates shown dd.mm.yyyy, logicals are
// logicals, text is text as stored (never a formula, never converted); a blank or unreadable value is an
// empty cell. Throws db::EDatabaseError with a Norwegian message when the table has more records than a
// sheet holds or the workbook cannot be written. The workbook is written beside the target and renamed into
// place, so a failure leaves the target as it was and no part behind.
void write(db::DbfFile& file, const std::string& sheetName, const std::filesystem::path& target);

// The sheet name for a table file: its year for a year table ("KESP01.DBF": "2001"), else its name without
// the extension.
std::string sheetNameFor(const std::filesystem::path& table);

}  // namespace xlsxexport
