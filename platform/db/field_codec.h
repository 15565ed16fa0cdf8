// Field values from record bytes and back.
#pragma once

#include <cstdint>

#include "platform/db/header.h"
#include "platform/db/value.h"

namespace db {

// decodeField never throws: what cannot be read is Null
// (numbers of junk, impossible dates) or RawValue (types it does not interpret).
Value decodeField(const HeaderInfo& h, const FieldDef& f, const uint8_t* record);
// Writes v into the field's bytes. Throws EDatabaseError naming the field when the value does not fit the
// field's width, the code page cannot hold a character, or the type cannot take the value.
void encodeField(const HeaderInfo& h, const FieldDef& f, const Value& v, uint8_t* record);

}  // namespace db
