#include "tools/xlsx_export.h"

#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "platform/db/dbffile.h"
#include "platform/db/errors.h"
#include "platform/db/field_codec.h"
#include "platform/rtl/datetime.h"
#include "register/core/record_layout.h"
#include "register/core/table_name.h"
#include "tools/hex_text.h"

namespace xlsxexport {

namespace {

// The grid's format of a spawning record's number, as a sheet's number format: "##,###" is a whole number
// with digit groups, "##.##%" at most two decimals followed by a percent sign that is plain text (the stored
// number already is the percentage).
const char* gridFormat(std::string_view field) {
    for (const reg::RecordField& f : reg::kRecord) {
        if (f.name != field || !f.format) continue;
        const std::string_view grid = f.format;
        if (grid == "##,###") return "#,##0";
        if (grid == "##.##%") return "General\"%\"";
    }
    return nullptr;
}

// A number without a grid format shows the decimals its field holds.
std::string decimalsFormat(const db::FieldDef& f) {
    if (f.decimals > 0) return "0." + std::string(std::min<size_t>(f.decimals, 15), '0');
    if (f.type == 'N' || f.type == 'I' || f.type == '+') return "0";
    return {};
}

// Characters wide: the field's own width, the name above it, a date's ten, "USANN".
double widthOf(const db::FieldDef& f) {
    size_t w = f.length;
    switch (f.type) {
        case 'D':
            w = 10;
            break;
        case 'T':
        case '@':
            w = 19;
            break;
        case 'L':
            w = 5;
            break;
        case 'N':
        case 'F':
            w = f.length + f.length / 3;  // room for the digit groups
            break;
        default:
            break;
    }
    w = std::max(w, f.name.size());
    return static_cast<double>(std::clamp<size_t>(w, 4, 60)) + 1;
}

// A sheet cell holds no control character but tab and line breaks; the rest would make the file
// unreadable, so they go as the sheet format writes them (_xHHHH_), and a text that already looks
// like such an escape has its underscore escaped, so that it reads back as written.
std::string sheetText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const bool control = c < 0x20 && c != '\t' && c != '\n' && c != '\r';
        const bool escapeLike = c == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_' &&
                                std::all_of(s.begin() + static_cast<std::ptrdiff_t>(i) + 2,
                                            s.begin() + static_cast<std::ptrdiff_t>(i) + 6, [](char h) {
                                                return std::isxdigit(static_cast<unsigned char>(h));
                                            });
        if (control || escapeLike) {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            out += "_x00";
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
            out += '_';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void check(lxw_error e, const std::filesystem::path& target) {
    if (e != LXW_NO_ERROR)
        throw db::EDatabaseError("Regnearket " + target.string() + " kan ikke skrives (" + lxw_strerror(e) +
                                 ").");
}

struct Workbook {
    lxw_workbook* wb = nullptr;
    ~Workbook() {
        // Only on a failure: closing writes what there is, and the caller removes it.
        if (wb) workbook_close(wb);
    }
};

}  // namespace

std::string sheetNameFor(const std::filesystem::path& table) {
    const int year = reg::YearOfTableName(table.filename().string());
    return year ? std::to_string(year) : table.stem().string();
}

namespace {

void writeBook(db::DbfFile& file, const std::string& wanted, const std::filesystem::path& partial,
               const std::filesystem::path& target) {
    const db::HeaderInfo& h = file.info();
    const uint32_t n = file.recordCount();
    uint32_t live = 0;
    for (uint32_t recno = 1; recno <= n; ++recno) live += file.record(recno)[0] != '*';
    if (live > kMaxRecords)
        throw db::EDatabaseError("Tabellen " + file.path().filename().string() + " har " +
                                 std::to_string(live) + " poster; et regneark har plass til " +
                                 std::to_string(kMaxRecords) + ".");

    std::string sheet;
    for (char c : wanted) sheet += std::strchr("[]:*?/\\", c) ? '_' : c;
    // Cut at a character's start: a sheet name is at most 31 characters.
    size_t chars = 0, cut = 0;
    for (; cut < sheet.size(); ++cut) {
        if ((static_cast<unsigned char>(sheet[cut]) & 0xC0) != 0x80 && ++chars > 31) break;
    }
    sheet.resize(cut);
    if (sheet.empty() || sheet.front() == '\'' || sheet.back() == '\'') sheet = "Ark1";

    // Rows go to a temporary file as they are written, so a big table's sheet never sits in memory whole.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    Workbook book;
    book.wb = workbook_new_opt(partial.c_str(), &options);
    if (!book.wb) throw db::EDatabaseError("Regnearket " + target.string() + " kan ikke lages.");
    lxw_worksheet* ws = workbook_add_worksheet(book.wb, sheet.c_str());
    if (!ws) throw db::EDatabaseError("Arket «" + sheet + "» kan ikke lages.");

    lxw_format* bold = workbook_add_format(book.wb);
    format_set_bold(bold);
    lxw_format* text = workbook_add_format(book.wb);
    format_set_num_format(text, "@");
    lxw_format* date = workbook_add_format(book.wb);
    format_set_num_format(date, "dd.mm.yyyy");
    lxw_format* dateTime = workbook_add_format(book.wb);
    format_set_num_format(dateTime, "dd.mm.yyyy hh:mm:ss");

    struct Column {
        const db::FieldDef* def;
        lxw_format* number;
    };
    std::vector<Column> columns;
    for (const db::FieldDef& f : h.fields) {
        if (f.system) continue;
        lxw_format* number = nullptr;
        const char* grid = gridFormat(f.name);
        const std::string own = grid ? grid : decimalsFormat(f);
        if (!own.empty()) {
            number = workbook_add_format(book.wb);
            format_set_num_format(number, own.c_str());
        }
        columns.push_back({&f, number});
    }
    for (size_t c = 0; c < columns.size(); ++c) {
        const db::FieldDef& f = *columns[c].def;
        lxw_format* whole = f.type == 'C' ? text : nullptr;
        check(
            worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), widthOf(f), whole),
            target);
    }
    worksheet_freeze_panes(ws, 1, 0);
    for (size_t c = 0; c < columns.size(); ++c)
        check(worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c),
                                     sheetText(columns[c].def->name).c_str(), bold),
              target);

    lxw_row_t row = 0;
    for (uint32_t recno = 1; recno <= n; ++recno) {
        const uint8_t* rec = file.record(recno);
        if (rec[0] == '*') continue;
        ++row;
        for (size_t c = 0; c < columns.size(); ++c) {
            const lxw_col_t col = static_cast<lxw_col_t>(c);
            const db::Value v = db::decodeField(h, *columns[c].def, rec);
            lxw_error e = LXW_NO_ERROR;
            if (const double* d = std::get_if<double>(&v)) {
                if (std::isfinite(*d))
                    e = worksheet_write_number(ws, row, col, *d, columns[c].number);
                else
                    e = worksheet_write_string(ws, row, col, *d > 0 ? "∞" : *d < 0 ? "-∞" : "NaN", text);
            } else if (const auto* dv = std::get_if<db::DateValue>(&v)) {
                // The sheet's day count and ours share their origin from March 1900 on.
                e = worksheet_write_number(ws, row, col, dv->days, date);
            } else if (const auto* t = std::get_if<db::DateTimeValue>(&v)) {
                e = worksheet_write_number(ws, row, col, t->value, dateTime);
            } else if (const bool* b = std::get_if<bool>(&v)) {
                e = worksheet_write_boolean(ws, row, col, *b, nullptr);
            } else if (const auto* s = std::get_if<db::TextValue>(&v)) {
                e = worksheet_write_string(ws, row, col, sheetText(s->utf8).c_str(), text);
            } else if (const auto* r = std::get_if<db::RawValue>(&v)) {
                e = worksheet_write_string(ws, row, col, tools::hexText(r->bytes).c_str(), text);
            }
            check(e, target);
        }
    }
    lxw_workbook* wb = book.wb;
    book.wb = nullptr;
    check(workbook_close(wb), target);
}

}  // namespace

void write(db::DbfFile& file, const std::string& sheetName, const std::filesystem::path& target) {
    // Written beside the target and renamed into place: a failed run leaves no half workbook. The file is
    // made here first, so that a directory that is not there is told in our words, not the library's.
    std::filesystem::path partial = target;
    partial += ".ny-" + std::to_string(::getpid());
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const std::error_code ec(errno, std::generic_category());
        throw db::EDatabaseError("Regnearket " + target.string() + " kan ikke skrives: " + ec.message() +
                                 ".");
    }
    ::close(fd);
    try {
        writeBook(file, sheetName, partial, target);
        std::filesystem::rename(partial, target);
    } catch (const std::filesystem::filesystem_error& e) {
        std::error_code ec;
        std::filesystem::remove(partial, ec);
        throw db::EDatabaseError("Regnearket " + target.string() +
                                 " kan ikke skrives: " + e.code().message() + ".");
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(partial, ec);
        throw;
    }
}

}  // namespace xlsxexport
