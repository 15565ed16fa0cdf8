// Feeds arbitrary bytes to the table parser straight from memory, as if they were a whole file: the header,
// the record count and every field of the first and the last records. Any out-of-bounds read, crash or
// broken invariant is a finding. (file_fuzz.cpp takes the same bytes through the file layer.)
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/db/dbffile.h"

namespace {

bool textLike(char t) {
    return t == 'C' || t == 'N' || t == 'F' || t == 'D' || t == 'L';
}

// Encoding what was decoded gives the form this layer writes; encoding that again must not change it.
// first and second hold a copy of the record; only the field's bytes are changed.
void checkRoundTrip(const db::HeaderInfo& h, const db::FieldDef& f, const db::Value& v, uint8_t* first,
                    uint8_t* second) {
    try {
        db::encodeField(h, f, v, first);
    } catch (const db::EDatabaseError&) {
        // Only numbers too wide for their field may be refused; texts and logicals read from a field fit it,
        // unless bytes that form no character in the page read as U+FFFD, which no page can write.
        const auto* t = std::get_if<db::TextValue>(&v);
        const bool unreadable = t && t->utf8.find("\xEF\xBF\xBD") != std::string::npos;
        if ((f.type == 'C' && !unreadable) || f.type == 'L') __builtin_trap();
        return;
    }
    const db::Value again = db::decodeField(h, f, first);
    db::encodeField(h, f, again, second);
    if (std::memcmp(first + f.offset, second + f.offset, f.length) != 0) __builtin_trap();
    if (f.type == 'C' && !(again == v)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    db::HeaderInfo h;
    try {
        h = db::parseHeader(file.first(std::min<size_t>(size, 64 * 1024)), size, "FUZZ.DBF");
    } catch (const db::EDatabaseError&) {
        return 0;
    }
    for (const db::FieldDef& f : h.fields)
        if (f.offset == 0 || static_cast<uint64_t>(f.offset) + f.length > h.recordLength) __builtin_trap();
    const uint64_t tailAt = db::tailOffset(h, size);
    const uint32_t n = db::usableRecordCount(h, size, tailAt < size ? file.subspan(tailAt) : file.last(0));
    if (n > 0 && h.headerLength + static_cast<uint64_t>(n) * h.recordLength > size) __builtin_trap();

    // The first and the last few records: every field kind turns up in one record as well as in a hundred,
    // and fewer records a run leave time for more inputs.
    constexpr uint32_t kEnds = 8;
    std::vector<uint8_t> first(h.recordLength), second(h.recordLength);
    for (uint32_t r = 0; r < n; r = (r + 1 == kEnds && n > 2 * kEnds) ? n - kEnds : r + 1) {
        const uint8_t* rec = data + h.headerLength + static_cast<uint64_t>(r) * h.recordLength;
        std::memcpy(first.data(), rec, h.recordLength);
        std::memcpy(second.data(), rec, h.recordLength);
        for (const db::FieldDef& f : h.fields) {
            const db::Value v = db::decodeField(h, f, rec);
            if (textLike(f.type)) checkRoundTrip(h, f, v, first.data(), second.data());
        }
    }
    return 0;
}
