#include "tools/csv_export.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "platform/db/codepage.h"
#include "platform/db/dbffile.h"
#include "platform/db/field_bytes.h"
#include "platform/rtl/datetime.h"
#include "tools/hex_text.h"

namespace csvexport {
namespace {

// ---- The general path: any field, through the engine's decoder.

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

bool blank(uint8_t c) {
    return c == ' ' || c == 0;
}

std::string_view trimmed(const uint8_t* p, size_t n) {
    size_t b = 0, e = n;
    while (b < e && blank(p[b])) ++b;
    while (e > b && blank(p[e - 1])) --e;
    return {reinterpret_cast<const char*>(p + b), e - b};
}

// A number's text as the file holds it, with a point for a decimal point: a comma is the decimal mark when
// no point follows it, else it groups thousands (as the reader takes it).
std::string numberText(const uint8_t* p, size_t n) {
    const std::string_view s = trimmed(p, n);
    const size_t comma = s.find(',');
    if (comma == std::string_view::npos) return std::string(s);
    const bool grouping = s.find('.', comma) != std::string_view::npos;
    std::string out;
    for (char c : s) {
        if (c != ',')
            out += c;
        else if (!grouping)
            out += '.';
    }
    return out;
}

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
        return printable
                   ? std::string(trimmed(reinterpret_cast<const uint8_t*>(r->bytes.data()), r->bytes.size()))
                   : tools::hexText(r->bytes);
    }
    return {};
}

// Text that a spreadsheet would run as a formula.
bool formulaLike(std::string_view s) {
    return !s.empty() && std::string_view("=+-@\t\r").find(s[0]) != std::string_view::npos;
}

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
    } else if (std::holds_alternative<db::TextValue>(v) && formulaLike(s)) {
        s.insert(0, 1, '\'');
    }
    return s;
}

bool needsQuotes(std::string_view s, char separator) {
    for (char c : s)
        if (c == separator || c == '"' || c == '\r' || c == '\n') return true;
    return false;
}

// ---- The output: one buffer, handed on when it holds about a megabyte.

class Out {
  public:
    Out(const std::function<void(std::string_view)>& sink, char separator)
        : separator_(separator), sink_(sink), buf_(kChunk + kSlack) {}
    const char separator_;
    // Room for n more bytes at at().
    char* room(size_t n) {
        if (size_ + n > buf_.size()) {
            flush();
            if (n > buf_.size()) buf_.resize(n);
        }
        return buf_.data() + size_;
    }
    void advance(size_t n) { size_ += n; }
    void put(char c) { *room(1) = c, ++size_; }
    void put(std::string_view s) {
        std::memcpy(room(s.size()), s.data(), s.size());
        size_ += s.size();
    }
    // RFC 4180: quoted when the text holds the separator, a quote or a line break; quotes doubled.
    void putCsv(std::string_view s) {
        if (!needsQuotes(s, separator_)) return put(s);
        put('"');
        for (char c : s) {
            if (c == '"') put('"');
            put(c);
        }
        put('"');
    }
    void endLine() {
        put("\r\n");
        if (size_ >= kChunk) flush();
    }
    void flush() {
        if (size_ > 0) sink_(std::string_view(buf_.data(), size_));
        size_ = 0;
    }

  private:
    static constexpr size_t kChunk = size_t{1} << 20;
    static constexpr size_t kSlack = size_t{1} << 16;
    const std::function<void(std::string_view)>& sink_;
    std::vector<char> buf_;
    size_t size_ = 0;
};

// ---- The direct path: the common field kinds written from their bytes, as the general path would.

// Each byte of a single-byte code page as UTF-8 (at most three bytes), and whether it needs quoting.
struct ByteTable {
    std::array<std::array<char, 4>, 256> utf8{};
    std::array<uint8_t, 256> length{};
    std::array<bool, 256> special{};
    std::array<bool, 256> formula{};  // starts text a spreadsheet would run
    ByteTable(int codePage, char separator) {
        for (int b = 0; b < 256; ++b) {
            const std::string u = db::decodeText(codePage, std::string(1, static_cast<char>(b)));
            length[b] = static_cast<uint8_t>(u.size());
            std::memcpy(utf8[b].data(), u.data(), std::min<size_t>(u.size(), 4));
            special[b] = needsQuotes(u, separator);
            formula[b] = formulaLike(u);
        }
    }
};

using Kind = db::fieldbytes::Form;

class Writer {
  public:
    Writer(const db::HeaderInfo& h, bool excel, Out& out)
        : h_(h), excel_(excel), out_(out), bytes_(h.codePage, out.separator_) {
        for (const auto& f : h.fields)
            if (!f.system) columns_.push_back({&f, db::fieldbytes::plainForm(h, f)});
    }

    void header() {
        bool first = true;
        for (const Column& c : columns_) {
            if (!first) out_.put(out_.separator_);
            out_.putCsv(c.f->name);
            first = false;
        }
        out_.endLine();
    }

    void record(const uint8_t* rec) {
        bool first = true;
        for (const Column& c : columns_) {
            if (!first) out_.put(out_.separator_);
            first = false;
            const uint8_t* p = rec + c.f->offset;
            const size_t n = c.f->length;
            switch (c.kind) {
                case Kind::Text:
                    text(p, n);
                    break;
                case Kind::Number: {
                    db::fieldbytes::PlainDigits d;
                    const db::fieldbytes::Read r = db::fieldbytes::plainDigits(p, n, d);
                    if (r == db::fieldbytes::Read::Null) break;  // blank: no number
                    if (r == db::fieldbytes::Read::Other) {
                        general(*c.f, rec);
                        break;
                    }
                    // A plain number is written as the file holds it.
                    const size_t len = d.end - d.begin;
                    char* o = out_.room(len);
                    std::memcpy(o, p + d.begin, len);
                    if (excel_)
                        for (size_t i = 0; i < len; ++i)
                            if (o[i] == '.') o[i] = ',';
                    out_.advance(len);
                    break;
                }
                case Kind::Date: {
                    int32_t days;
                    if (db::fieldbytes::plainDate(p, n, days) != db::fieldbytes::Read::Value) break;
                    if (excel_) {
                        char* o = out_.room(10);
                        std::memcpy(o, p + 6, 2);
                        o[2] = '.';
                        std::memcpy(o + 3, p + 4, 2);
                        o[5] = '.';
                        std::memcpy(o + 6, p, 4);
                    } else {
                        char* o = out_.room(10);
                        std::memcpy(o, p, 4);
                        o[4] = '-';
                        std::memcpy(o + 5, p + 4, 2);
                        o[7] = '-';
                        std::memcpy(o + 8, p + 6, 2);
                    }
                    out_.advance(10);
                    break;
                }
                case Kind::Logical: {
                    bool b;
                    if (db::fieldbytes::plainLogical(p, n, b) == db::fieldbytes::Read::Value)
                        out_.put(b ? 'T' : 'F');
                    break;
                }
                case Kind::None:
                    general(*c.f, rec);
                    break;
            }
        }
        out_.endLine();
    }

  private:
    struct Column {
        const db::FieldDef* f;
        Kind kind;
    };

    void general(const db::FieldDef& f, const uint8_t* rec) {
        out_.putCsv(excel_ ? excelCell(h_, f, rec) : cell(h_, f, rec));
    }

    void text(const uint8_t* p, size_t n) {
        const size_t e = db::fieldbytes::textLength(p, n);
        bool special = false;
        for (size_t i = 0; i < e; ++i) special |= bytes_.special[p[i]];
        if (special || (excel_ && e > 0 && bytes_.formula[p[0]])) {
            std::string s =
                db::decodeText(h_.codePage, std::string_view(reinterpret_cast<const char*>(p), e));
            if (excel_ && formulaLike(s)) s.insert(0, 1, '\'');
            out_.putCsv(s);
            return;
        }
        char* o = out_.room(e * 3 + 4);
        char* const start = o;
        for (size_t i = 0; i < e; ++i) {
            std::memcpy(o, bytes_.utf8[p[i]].data(), 4);
            o += bytes_.length[p[i]];
        }
        out_.advance(static_cast<size_t>(o - start));
    }

    const db::HeaderInfo& h_;
    const bool excel_;
    Out& out_;
    ByteTable bytes_;
    std::vector<Column> columns_;
};

}  // namespace

void write(db::DbfFile& file, const Options& options, const std::function<void(std::string_view)>& sink) {
    Out out(sink, options.excel ? ';' : ',');
    if (options.excel) out.put("\xEF\xBB\xBF");
    Writer w(file.info(), options.excel, out);
    w.header();
    const uint32_t n = file.recordCount();
    for (uint32_t recno = 1; recno <= n; ++recno) {
        const uint8_t* rec = file.record(recno);
        if (rec[0] != '*') w.record(rec);
    }
    out.flush();
}

}  // namespace csvexport
