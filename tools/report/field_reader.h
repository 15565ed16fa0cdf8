// One field of a record read straight from its bytes, with the same result as the general decoder
// (db::decodeField): the common forms are parsed in place, anything else goes the general way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/db/field_bytes.h"
#include "platform/db/header.h"

namespace report {

class FieldReader {
  public:
    FieldReader(const db::HeaderInfo& h, const db::FieldDef& f);

    // A number field's value; std::nullopt when it is empty or holds no number.
    std::optional<double> number(const uint8_t* record) const;
    // A date's day number (30.12.1899 = 0), a time stamp's day; std::nullopt when empty or no date.
    std::optional<int32_t> date(const uint8_t* record) const;
    // Text as UTF-8; empty when the field is.
    void text(const uint8_t* record, std::string& out) const;
    std::optional<bool> logical(const uint8_t* record) const;
    // Only spaces and NULs.
    bool blank(const uint8_t* record) const;

  private:
    using Form = db::fieldbytes::Form;
    const db::HeaderInfo& h_;
    const db::FieldDef& f_;
    Form form_ = Form::None;
};

}  // namespace report
