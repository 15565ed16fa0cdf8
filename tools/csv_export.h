// A table's live records as CSV (RFC 4180, UTF-8, CRLF): what `kesp-dbf csv` prints.
#pragma once

#include <functional>
#include <string_view>

namespace db {
class DbfFile;
}

namespace csvexport {

struct Options {
    // As a Norwegian spreadsheet opens it: a byte-order mark, semicolons, decimal commas, dates dd.mm.yyyy,
    // and text the sheet would take for a formula (= + - @ tab CR first) made text by a leading apostrophe.
    bool excel = false;
};

// The header line of field names, then one line per live record, handed to out in pieces of about a
// megabyte. Numbers stored as text keep their own digits (a comma decimal mark as a point), dates are
// ISO 8601, logicals T or F; a blank or unreadable value is an empty cell.
void write(db::DbfFile& file, const Options& options, const std::function<void(std::string_view)>& out);

}  // namespace csvexport
