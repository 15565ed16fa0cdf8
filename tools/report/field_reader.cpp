#include "tools/report/field_reader.h"

#include <variant>

#include "platform/db/field_bytes.h"
#include "platform/db/field_codec.h"
#include "platform/rtl/datetime.h"

namespace report {

FieldReader::FieldReader(const db::HeaderInfo& h, const db::FieldDef& f) : h_(h), f_(f) {
    form_ = db::fieldbytes::plainForm(h, f);
    // Text goes the quick way only where ASCII is its own UTF-8.
    if (form_ == Form::Text && !db::fieldbytes::asciiAsItIs(h.codePage)) form_ = Form::None;
}

std::optional<double> FieldReader::number(const uint8_t* record) const {
    using db::fieldbytes::Read;
    if (form_ == Form::Number) {
        double v;
        switch (db::fieldbytes::plainNumber(record + f_.offset, f_.length, v)) {
            case Read::Value:
                return v;
            case Read::Null:
                return std::nullopt;
            case Read::Other:
                break;
        }
    }
    const db::Value v = db::decodeField(h_, f_, record);
    if (const double* d = std::get_if<double>(&v)) return *d;
    return std::nullopt;
}

std::optional<int32_t> FieldReader::date(const uint8_t* record) const {
    if (form_ == Form::Date) {
        int32_t days;
        if (db::fieldbytes::plainDate(record + f_.offset, f_.length, days) == db::fieldbytes::Read::Value)
            return days;
        return std::nullopt;
    }
    const db::Value v = db::decodeField(h_, f_, record);
    if (const auto* d = std::get_if<db::DateValue>(&v)) return d->days;
    if (const auto* t = std::get_if<db::DateTimeValue>(&v)) return rtl::DayNumber(t->value);
    return std::nullopt;
}

void FieldReader::text(const uint8_t* record, std::string& out) const {
    if (form_ == Form::Text) {
        const uint8_t* p = record + f_.offset;
        const size_t e = db::fieldbytes::textLength(p, f_.length);
        bool ascii = true;
        for (size_t i = 0; i < e; ++i) ascii &= p[i] < 0x80;
        if (ascii) {
            out.assign(reinterpret_cast<const char*>(p), e);
            return;
        }
    }
    const db::Value v = db::decodeField(h_, f_, record);
    if (const auto* t = std::get_if<db::TextValue>(&v))
        out = t->utf8;
    else
        out.clear();
}

std::optional<bool> FieldReader::logical(const uint8_t* record) const {
    if (form_ == Form::Logical) {
        bool b;
        if (db::fieldbytes::plainLogical(record + f_.offset, f_.length, b) == db::fieldbytes::Read::Value)
            return b;
        return std::nullopt;
    }
    const db::Value v = db::decodeField(h_, f_, record);
    if (const bool* b = std::get_if<bool>(&v)) return *b;
    return std::nullopt;
}

bool FieldReader::blank(const uint8_t* record) const {
    const uint8_t* p = record + f_.offset;
    for (size_t i = 0; i < f_.length; ++i)
        if (!db::fieldbytes::blankByte(p[i])) return false;
    return true;
}

}  // namespace report
