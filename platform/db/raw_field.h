// Date and number fields read straight from a record's bytes, for passes over many records: the plain forms
// that most fields hold are read here, giving what decodeField and the field's AsDateTime and AsInteger give;
// anything else is left to the general decoder.
#pragma once

#include <cstdint>

#include "platform/db/header.h"

namespace db {

enum class RawRead {
    Value,    // read here: the value is given
    Empty,    // read here: blank, or (dates) no valid date; the field reads as 0
    General,  // not read here: decode the field the general way
};

// Whether the field is one these readers take at all: a date 8 bytes wide, or a number field, with no
// null flag or variable length.
bool rawDateField(const FieldDef& f);
bool rawNumberField(const FieldDef& f);

// A date field's day number (30.12.1899 = 0). Never General for a field rawDateField takes.
RawRead rawDate(const FieldDef& f, const uint8_t* record, int32_t& days);

// A number field's value rounded to a whole number, a half to the even neighbour: plain [+-]digits[.digits]
// of up to 15 digits (where the rounding of the exact decimal and of its nearest double agree). Other forms
// (commas, exponents, junk, long digit strings) are General.
RawRead rawWholeNumber(const FieldDef& f, const uint8_t* record, int64_t& whole);

}  // namespace db
