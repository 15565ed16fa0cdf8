// Feeds arbitrary text to the filter expression parser against a table with a field of every kind it
// compares, then tests what compiled on a few records, some made of the input's own bytes. A crash, an
// out-of-bounds read, or a record that passes an equality test while its field decodes to another value
// is a finding.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/dbffile.h"
#include "platform/db/filter_expr.h"
#include "platform/rtl/datetime.h"

namespace {

db::HeaderInfo makeHeader() {
    db::HeaderInfo h;
    h.version = 0x03;
    h.flavour = db::Flavour::DBase3;
    h.codePage = 865;
    const struct {
        const char* name;
        char type;
        uint32_t length;
        uint8_t decimals;
    } fields[] = {{"MOR", 'N', 6, 0},   {"LEVERT", 'N', 10, 2}, {"PH", 'F', 8, 3}, {"DATO", 'D', 8, 0},
                  {"ALT", 'L', 1, 0},   {"TID", 'C', 5, 0},     {"NR", 'I', 4, 0}, {"STAMP", 'T', 8, 0},
                  {"MEMO", 'M', 10, 0}, {"KORT", 'D', 6, 0}};
    uint32_t offset = 1;
    for (const auto& f : fields) {
        db::FieldDef d;
        d.name = f.name;
        d.type = f.type;
        d.length = f.length;
        d.decimals = f.decimals;
        d.offset = offset;
        offset += f.length;
        h.fields.push_back(d);
    }
    h.recordLength = offset;
    return h;
}

// Whether a record that passed "field = key" really holds key in that field, as the decoder reads it.
bool holdsKey(const db::HeaderInfo& h, const db::FilterExpr::EqualityTest& t, const uint8_t* rec) {
    const db::Value v = db::decodeField(h, h.fields[t.field], rec);
    if (const auto* d = std::get_if<double>(&t.key))
        return std::get_if<double>(&v) && *std::get_if<double>(&v) == *d;
    if (const auto* b = std::get_if<bool>(&t.key))
        return std::get_if<bool>(&v) && *std::get_if<bool>(&v) == *b;
    if (const auto* day = std::get_if<db::DateValue>(&t.key)) {
        if (const auto* x = std::get_if<db::DateValue>(&v)) return x->days == day->days;
        if (const auto* x = std::get_if<db::DateTimeValue>(&v)) return rtl::DayNumber(x->value) == day->days;
        return false;
    }
    if (const auto* s = std::get_if<db::TextValue>(&t.key))
        return std::get_if<db::TextValue>(&v) && std::get_if<db::TextValue>(&v)->utf8 == s->utf8;
    return false;
}

// A value as a constant of the expression language; empty for values it has no constant for.
std::string constantOf(const db::Value& v) {
    if (const double* d = std::get_if<double>(&v)) {
        char buf[400];
        const auto r = std::to_chars(buf, buf + sizeof buf, *d, std::chars_format::fixed);
        return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
    }
    if (const auto* day = std::get_if<db::DateValue>(&v)) {
        const rtl::YMD d = rtl::DecodeDate(day->days);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.day, d.month, d.year);
        return buf;
    }
    if (const bool* b = std::get_if<bool>(&v)) return *b ? "True" : "False";
    return {};
}

// The direct readings of the record bytes agree with the decoder: a field holds its decoded value (=, <=
// and >= hold, <> does not), and an empty or unreadable field satisfies no comparison.
void checkAgainstDecoder(const db::HeaderInfo& h, const uint8_t* rec) {
    for (const char* name : {"MOR", "LEVERT", "PH", "DATO", "ALT"}) {
        size_t i = 0;
        while (h.fields[i].name != name) ++i;
        const db::Value v = db::decodeField(h, h.fields[i], rec);
        const std::string c = constantOf(v);
        const std::string f(name);
        if (c.empty()) {
            const char* probe = h.fields[i].type == 'D'   ? "01.01.2001"
                                : h.fields[i].type == 'L' ? "True"
                                                          : "0";
            for (const char* op : {"=", "<>", "<", ">"})
                if (db::FilterExpr::compile(f + op + probe, h)->matches(rec)) __builtin_trap();
            continue;
        }
        for (const char* op : {"=", "<=", ">="})
            if (!db::FilterExpr::compile(f + op + c, h)->matches(rec)) __builtin_trap();
        for (const char* op : {"<>", "<", ">"})
            if (db::FilterExpr::compile(f + op + c, h)->matches(rec)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const db::HeaderInfo h = makeHeader();
    static const bool clockSet = (rtl::SetClockForTesting(rtl::EncodeDate(2001, 12, 17) + 0.5), true);
    (void)clockSet;
    // The expression up to the first newline; the bytes after it make records.
    const auto* nl = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
    const size_t exprLen = nl ? static_cast<size_t>(nl - data) : size;
    const std::string_view expr(reinterpret_cast<const char*>(data), exprLen);
    std::shared_ptr<const db::FilterExpr> e;
    try {
        e = db::FilterExpr::compile(expr, h);
    } catch (const db::EDatabaseError&) {
        return 0;
    }
    if (e->text() != expr) __builtin_trap();

    std::vector<std::vector<uint8_t>> records;
    records.emplace_back(h.recordLength, ' ');
    records.emplace_back(h.recordLength, 0);
    records.emplace_back(h.recordLength, '1');
    const uint8_t* rest = nl ? nl + 1 : data + size;
    const size_t restLen = static_cast<size_t>(data + size - rest);
    for (size_t at = 0; at < restLen; at += h.recordLength) {
        std::vector<uint8_t> r(h.recordLength, ' ');
        std::memcpy(r.data(), rest + at, std::min<size_t>(h.recordLength, restLen - at));
        records.push_back(std::move(r));
    }
    const auto eq = e->equalityTest();
    if (eq && eq->field >= h.fields.size()) __builtin_trap();
    std::vector<uint8_t> run;
    std::vector<uint32_t> passing;
    for (const auto& r : records) {
        const bool pass = e->matches(r.data());
        if (pass && eq && !holdsKey(h, *eq, r.data())) __builtin_trap();
        checkAgainstDecoder(h, r.data());
        if (pass && r[0] != '*') passing.push_back(static_cast<uint32_t>(run.size() / h.recordLength));
        run.insert(run.end(), r.begin(), r.end());
    }
    // The records as one run, tested at once, give those that pass one by one; asked for fewer, the first
    // of them, stopping after the last.
    const auto count = static_cast<uint32_t>(records.size());
    std::vector<uint32_t> out(count);
    for (const uint32_t max : {count, std::max<uint32_t>(1, count / 2)}) {
        uint32_t read = 0;
        const uint32_t n = e->select(run.data(), count, h.recordLength, max, out.data(), read);
        const uint32_t want = std::min<uint32_t>(max, static_cast<uint32_t>(passing.size()));
        if (n != want || !std::equal(out.begin(), out.begin() + n, passing.begin())) __builtin_trap();
        if (read != (n == max ? out[n - 1] + 1 : count)) __builtin_trap();
    }
    return 0;
}
