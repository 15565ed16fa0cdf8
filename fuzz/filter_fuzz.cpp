// Feeds arbitrary text to the filter expression parser against a table with a field of every kind it
// compares, then tests what compiled on a few records, some made of the input's own bytes. A crash, an
// out-of-bounds read, or a record that passes an equality test while its field decodes to another value
// is a finding.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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
    for (const auto& r : records) {
        const bool pass = e->matches(r.data());
        if (pass && eq && !holdsKey(h, *eq, r.data())) __builtin_trap();
    }
    return 0;
}
