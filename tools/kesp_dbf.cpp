// kesp-dbf info|csv|check FILE: looks into a dBase table without changing it.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "platform/db/codepage.h"
#include "platform/db/dbffile.h"
#include "platform/rtl/datetime.h"

namespace {

int usage() {
    std::fputs(
        "Bruk: kesp-dbf info FIL    skriver hodet, kodetabellen og feltene\n"
        "      kesp-dbf csv FIL     skriver de levende postene som CSV (UTF-8)\n"
        "      kesp-dbf csv --excel FIL\n"
        "                           som csv, slik et norsk regneark åpner den: semikolon, desimalkomma,\n"
        "                           datoer dd.mm.åååå, UTF-8 med byte-rekkefølgemerke\n"
        "      kesp-dbf check FIL   sier hva som er galt med fila; status 0 bare når ingenting er det\n",
        stderr);
    return 2;
}

const char* flavourName(db::Flavour f) {
    switch (f) {
        case db::Flavour::DBase3:
            return "dBase III";
        case db::Flavour::DBase4:
            return "dBase IV";
        case db::Flavour::DBase7:
            return "dBase 7";
        case db::Flavour::FoxPro:
            return "FoxPro";
        case db::Flavour::VisualFoxPro:
            return "Visual FoxPro";
    }
    return "ukjent";
}

std::string isoDate(int32_t days) {
    const rtl::YMD d = rtl::DecodeDate(days);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

std::string isoDateTime(rtl::TDateTime t) {
    int h, m, s, ms;
    rtl::DecodeTime(t, h, m, s, ms);
    char buf[16];
    std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", h, m, s);
    return isoDate(rtl::DayNumber(t)) + buf;
}

std::string norwegianDate(int32_t days) {
    const rtl::YMD d = rtl::DecodeDate(days);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.day, d.month, d.year);
    return buf;
}

std::string norwegianDateTime(rtl::TDateTime t) {
    int h, m, s, ms;
    rtl::DecodeTime(t, h, m, s, ms);
    char buf[16];
    std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", h, m, s);
    return norwegianDate(rtl::DayNumber(t)) + buf;
}

// Whole numbers a double holds exactly print with all their digits (5000000, not 5e+06); others in the
// shortest form that reads back as the same double.
std::string shortest(double v) {
    constexpr double kExact = 9007199254740992.0;  // 2^53
    char buf[64];
    const bool whole = std::fabs(v) < kExact && v == std::trunc(v);
    const auto r = whole ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                         : std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string trimmedBytes(const uint8_t* p, size_t n) {
    size_t b = 0, e = n;
    while (b < e && (p[b] == ' ' || p[b] == 0)) ++b;
    while (e > b && (p[e - 1] == ' ' || p[e - 1] == 0)) --e;
    return std::string(reinterpret_cast<const char*>(p + b), e - b);
}

std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// A number's text as the file holds it, with a point for a decimal point: a comma is the decimal mark when
// no point follows it, else it groups thousands (as the reader takes it).
std::string numberText(const uint8_t* p, size_t n) {
    std::string s = trimmedBytes(p, n);
    const size_t comma = s.find(',');
    if (comma == std::string::npos) return s;
    const bool grouping = s.find('.', comma) != std::string::npos;
    std::string out;
    for (char c : s) {
        if (c != ',')
            out += c;
        else if (!grouping)
            out += '.';
    }
    return out;
}

// One cell as the file holds it: numbers stored as text keep their own digits.
std::string cell(const db::HeaderInfo& h, const db::FieldDef& f, const uint8_t* record) {
    const db::Value v = db::decodeField(h, f, record);
    if (db::isNull(v)) return {};
    if (f.type == 'N' || f.type == 'F') return numberText(record + f.offset, f.length);
    if (const double* d = std::get_if<double>(&v)) return shortest(*d);
    if (const auto* d = std::get_if<db::DateValue>(&v)) return isoDate(d->days);
    if (const auto* d = std::get_if<db::DateTimeValue>(&v)) return isoDateTime(d->value);
    if (const bool* b = std::get_if<bool>(&v)) return *b ? "T" : "F";
    if (const auto* t = std::get_if<db::TextValue>(&v)) return t->utf8;
    if (const auto* r = std::get_if<db::RawValue>(&v)) {
        bool printable = true;
        for (unsigned char c : r->bytes) printable = printable && ((c >= 0x20 && c < 0x7F) || c == 0);
        return printable ? trimmedBytes(reinterpret_cast<const uint8_t*>(r->bytes.data()), r->bytes.size())
                         : hex(r->bytes);
    }
    return {};
}

// A cell for a Norwegian spreadsheet: decimal comma, dd.mm.yyyy dates, and text that the sheet would take
// for a formula made plain text by a leading apostrophe (the table is outside input).
std::string excelCell(const db::HeaderInfo& h, const db::FieldDef& f, const uint8_t* record) {
    const db::Value v = db::decodeField(h, f, record);
    std::string s = cell(h, f, record);
    if (std::holds_alternative<double>(v)) {
        for (char& c : s)
            if (c == '.') c = ',';
    } else if (const auto* d = std::get_if<db::DateValue>(&v)) {
        s = norwegianDate(d->days);
    } else if (const auto* d = std::get_if<db::DateTimeValue>(&v)) {
        s = norwegianDateTime(d->value);
    } else if (std::holds_alternative<db::TextValue>(v) && !s.empty() &&
               std::string_view("=+-@\t\r").find(s[0]) != std::string_view::npos) {
        s.insert(0, 1, '\'');
    }
    return s;
}

// RFC 4180: quoted when the text holds the separator, a quote or a line break; quotes doubled.
std::string csvField(const std::string& s, char separator = ',') {
    if (s.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

int info(const std::filesystem::path& path) {
    auto file = db::DbfFile::open(path, db::ShareMode::Shared, true);
    const db::HeaderInfo& h = file->info();
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    std::printf("Fil: %s\n", path.string().c_str());
    std::printf("Versjon: 0x%02X (%s)\n", h.version, flavourName(h.flavour));
    std::printf("Sist endret: %04d-%02d-%02d\n", h.updateYear, h.updateMonth, h.updateDay);
    std::printf("Poster i hodet: %u\n", h.headerRecordCount);
    std::printf("Poster som kan leses: %u\n", file->recordCount());
    std::printf("Hodelengde: %u\n", h.headerLength);
    std::printf("Postlengde: %u\n", h.recordLength);
    if (!ec) std::printf("Filstørrelse: %llu\n", static_cast<unsigned long long>(size));
    std::printf("Språkdriver: 0x%02X%s%s\n", h.languageDriver, h.driverName.empty() ? "" : " ",
                h.driverName.c_str());
    std::printf("Kodetabell: %d\n", h.codePage);
    std::printf("Produksjonsindeks: %s\n", h.productionIndexFlag ? "ja" : "nei");
    std::printf("Memo: %s\n", h.memoFlag ? "ja" : "nei");
    for (const auto& w : h.warnings) std::printf("Advarsel: %s\n", w.c_str());
    std::printf("Felt: %zu\n", h.fields.size());
    int no = 0;
    for (const auto& f : h.fields)
        std::printf("%3d  %-11s %c %4u %3u  forskyvning %u%s\n", ++no, f.name.c_str(), f.type, f.length,
                    f.decimals, f.offset, f.system ? "  (system)" : "");
    return 0;
}

int csv(const std::filesystem::path& path, bool excel) {
    auto file = db::DbfFile::open(path, db::ShareMode::Shared, true);
    const db::HeaderInfo& h = file->info();
    const char sep = excel ? ';' : ',';
    std::string line = excel ? "\xEF\xBB\xBF" : "";
    bool first = true;
    for (const auto& f : h.fields) {
        if (f.system) continue;
        if (!first) line += sep;
        line += csvField(f.name, sep);
        first = false;
    }
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    const uint32_t n = file->recordCount();
    for (uint32_t recno = 1; recno <= n; ++recno) {
        const uint8_t* rec = file->record(recno);
        if (rec[0] == '*') continue;
        line.clear();
        first = true;
        for (const auto& f : h.fields) {
            if (f.system) continue;
            if (!first) line += sep;
            line += csvField(excel ? excelCell(h, f, rec) : cell(h, f, rec), sep);
            first = false;
        }
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 2;
}

int check(const std::filesystem::path& path) {
    // A file that cannot be opened at all is a read failure, not a finding.
    db::DbfFile::open(path, db::ShareMode::Shared, true).reset();
    const auto problems = db::checkTableFile(path);
    for (const auto& p : problems) std::printf("%s\n", p.c_str());
    if (problems.empty()) std::printf("%s: ingen feil funnet.\n", path.string().c_str());
    return problems.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool excel =
        argc == 4 && std::string_view(argv[1]) == "csv" && std::string_view(argv[2]) == "--excel";
    if (argc != 3 && !excel) return usage();
    const std::string_view cmd = argv[1];
    const std::filesystem::path path = argv[argc - 1];
    try {
        if (cmd == "info") return info(path);
        if (cmd == "csv") return csv(path, excel);
        if (cmd == "check") return check(path);
        return usage();
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::string msg = e.what();
        for (char& c : msg)
            if (c == '\n' || c == '\r') c = ' ';
        std::fprintf(stderr, "kesp-dbf: %s\n", msg.c_str());
        return 2;
    }
}
