// A field value as read from or written to a record.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/rtl/datetime.h"

namespace db {

struct Null {
    bool operator==(const Null&) const = default;
};
// A calendar date as a day number (30.12.1899 = 0), time zero.
struct DateValue {
    int32_t days = 0;
    bool operator==(const DateValue&) const = default;
};
// A date with a time of day (FoxPro T, dBase 7 @).
struct DateTimeValue {
    rtl::TDateTime value = 0;
    bool operator==(const DateTimeValue&) const = default;
};
// Text decoded from the file's code page, UTF-8, trailing spaces removed. A blank or NUL-filled text field
// reads as Null; Null and empty text both write as spaces.
struct TextValue {
    std::string utf8;
    bool operator==(const TextValue&) const = default;
};
// Bytes of a field of a type that is not interpreted (memo pointers, general, binary, unknown types).
struct RawValue {
    std::string bytes;
    bool operator==(const RawValue&) const = default;
};

// Numbers are doubles (N, F, B, O, Y, I, +); logicals are bool.
using Value = std::variant<Null, double, DateValue, DateTimeValue, bool, TextValue, RawValue>;

inline bool isNull(const Value& v) {
    return std::holds_alternative<Null>(v);
}

}  // namespace db
