#include "platform/db/fields.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/db/codepage.h"
#include "platform/db/dbf_internal.h"
#include "platform/db/dbffile.h"
#include "platform/db/field_bytes.h"
#include "platform/db/table.h"
#include "platform/rtl/numfmt.h"

namespace db {

// The forms a field is read in straight from its bytes.
using Quick = fieldbytes::Form;

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

size_t utf8Length(std::string_view s) {
    return static_cast<size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

int32_t dayOf(rtl::TDateTime t) {
    return rtl::DayNumber(t);
}

constexpr int kSmallintMin = -32768;
constexpr int kSmallintMax = 32767;

}  // namespace

TField::TField(TTable& table, std::string fieldName, TFieldType type, int size)
    : table_(table), name_(std::move(fieldName)), type_(type), size_(size) {
    table_.RegisterField(this);
}

TField::~TField() {
    table_.UnregisterField(this);
}

int TField::Index() const {
    const auto& fs = table_.Fields();
    auto it = std::find(fs.begin(), fs.end(), this);
    return it == fs.end() ? -1 : static_cast<int>(it - fs.begin());
}

std::string TField::DisplayLabel() const {
    return label_.empty() ? name_ : label_;
}
int TField::DisplayWidth() const {
    return width_ > 0 ? width_ : DefaultWidth();
}
TAlignment TField::Alignment() const {
    return TAlignment::taLeftJustify;
}

void TField::Bind(int fileFieldIndex) {
    const DbfFile* file = table_.File();
    if (fileFieldIndex < 0 || !file) {
        fileField_ = -1;
        header_ = nullptr;
        def_ = nullptr;
        quick_ = Quick::None;
        return;
    }
    fileField_ = fileFieldIndex;
    header_ = &file->info();
    def_ = &header_->fields[static_cast<size_t>(fileFieldIndex)];
    quick_ = table_.QuickReads() ? fieldbytes::plainForm(*header_, *def_) : Quick::None;
    asciiSame_ = quick_ == Quick::Text && fieldbytes::asciiAsItIs(header_->codePage);
}

bool TField::QuickValue(const uint8_t* record, Value& out) const {
    using fieldbytes::Read;
    const uint8_t* p = record + def_->offset;
    const size_t n = def_->length;
    Read r = Read::Other;
    switch (quick_) {
        case Quick::None:
            return false;
        case Quick::Number: {
            double v = 0;
            if ((r = fieldbytes::plainNumber(p, n, v)) == Read::Value) out = v;
            break;
        }
        case Quick::Date: {
            int32_t days = 0;
            if ((r = fieldbytes::plainDate(p, n, days)) == Read::Value) out = DateValue{days};
            break;
        }
        case Quick::Logical: {
            bool b = false;
            if ((r = fieldbytes::plainLogical(p, n, b)) == Read::Value) out = b;
            break;
        }
        case Quick::Text:
            if (const size_t len = fieldbytes::textLength(p, n))
                out = TextValue{TextOf(p, len)};
            else
                out = Null{};
            return true;
    }
    if (r == Read::Null) out = Null{};
    return r != Read::Other;
}

std::string TField::TextOf(const uint8_t* p, size_t len) const {
    const auto* c = reinterpret_cast<const char*>(p);
    if (asciiSame_) {
        uint8_t high = 0;
        for (size_t i = 0; i < len; ++i) high |= p[i];
        if (high < 0x80) return std::string(c, len);
    }
    return decodeText(header_->codePage, std::string_view(c, len));
}

const uint8_t* TField::QuickBytes() const {
    if (quick_ == Quick::None) return nullptr;
    const uint8_t* rec = table_.ActiveBuffer();
    return rec ? rec + def_->offset : nullptr;
}

Value TField::ValueOf(const uint8_t* record) const {
    if (!record || !def_) return Null{};
    Value v;
    if (QuickValue(record, v)) return v;
    return decodeField(*header_, *def_, record);
}

Value TField::CurrentValue() const {
    return ValueOf(table_.ActiveBuffer());
}

bool TField::IsNull() const {
    return isNull(CurrentValue());
}

namespace {

[[noreturn]] void cannotRead(const TField& f, const char* as) {
    throw rtl::EConvertError("Feltet " + f.FieldName() + " kan ikke leses som " + as + ".");
}

[[noreturn]] void cannotTake(const TField& f, const char* what) {
    throw rtl::EConvertError("Feltet " + f.FieldName() + " kan ikke ta " + what + ".");
}

// rtl's conversion messages name the text; ours add the field.
template <class F>
auto naming(const TField& f, F&& fn) {
    try {
        return fn();
    } catch (const rtl::EConvertError& e) {
        throw rtl::EConvertError("Feltet " + f.FieldName() + ": " + e.what());
    }
}

}  // namespace

std::string TField::AsString() const {
    if (quick_ == Quick::Text) {
        if (const uint8_t* p = QuickBytes()) {
            if (const size_t len = fieldbytes::textLength(p, def_->length)) return TextOf(p, len);
            return Edit(Null{});
        }
    }
    Value v = CurrentValue();
    if (auto t = std::get_if<TextValue>(&v)) return std::move(t->utf8);
    return Edit(v);
}

// The number as AsFloat reads it, rounded half to even.
int32_t TField::AsInteger() const {
    const double v = AsFloat();
    return naming(*this, [&] { return rtl::RoundToInt32(v); });
}

double TField::AsFloat() const {
    using fieldbytes::Read;
    if (const uint8_t* p = QuickBytes()) {
        const size_t n = def_->length;
        Read r = Read::Other;
        switch (quick_) {
            case Quick::Number: {
                double v = 0;
                if ((r = fieldbytes::plainNumber(p, n, v)) == Read::Value) return v;
                break;
            }
            case Quick::Date: {
                int32_t days = 0;
                if ((r = fieldbytes::plainDate(p, n, days)) == Read::Value) return days;
                break;
            }
            case Quick::Logical: {
                bool b = false;
                if ((r = fieldbytes::plainLogical(p, n, b)) == Read::Value) return b ? 1 : 0;
                break;
            }
            default:
                break;
        }
        if (r == Read::Null) return 0;
    }
    const Value v = CurrentValue();
    return std::visit(
        [&](const auto& x) -> double {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Null>) {
                return 0;
            } else if constexpr (std::is_same_v<T, double>) {
                return x;
            } else if constexpr (std::is_same_v<T, DateValue>) {
                return x.days;
            } else if constexpr (std::is_same_v<T, DateTimeValue>) {
                return DataType() == TFieldType::ftDate ? dayOf(x.value) : x.value;
            } else if constexpr (std::is_same_v<T, bool>) {
                return x ? 1 : 0;
            } else if constexpr (std::is_same_v<T, TextValue>) {
                if (trim(x.utf8).empty()) return 0;
                return naming(*this, [&] { return rtl::StrToFloat(trim(x.utf8)); });
            } else {
                cannotRead(*this, "et tall");
            }
        },
        v);
}

rtl::TDateTime TField::AsDateTime() const {
    using fieldbytes::Read;
    if (const uint8_t* p = QuickBytes()) {
        const size_t n = def_->length;
        Read r = Read::Other;
        if (quick_ == Quick::Date) {
            int32_t days = 0;
            if ((r = fieldbytes::plainDate(p, n, days)) == Read::Value) return days;
        } else if (quick_ == Quick::Number) {
            double v = 0;
            if ((r = fieldbytes::plainNumber(p, n, v)) == Read::Value) return v;
        }
        if (r == Read::Null) return 0;
    }
    const Value v = CurrentValue();
    return std::visit(
        [&](const auto& x) -> rtl::TDateTime {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Null>) {
                return 0;
            } else if constexpr (std::is_same_v<T, double>) {
                return x;
            } else if constexpr (std::is_same_v<T, DateValue>) {
                return x.days;
            } else if constexpr (std::is_same_v<T, DateTimeValue>) {
                // A date field reads a date-time column at the start of its day.
                return DataType() == TFieldType::ftDate ? dayOf(x.value) : x.value;
            } else if constexpr (std::is_same_v<T, TextValue>) {
                if (trim(x.utf8).empty()) return 0;
                return naming(*this, [&] { return rtl::StrToDate(trim(x.utf8)); });
            } else {
                cannotRead(*this, "en dato");
            }
        },
        v);
}

bool TField::AsBoolean() const {
    using fieldbytes::Read;
    if (const uint8_t* p = QuickBytes()) {
        const size_t n = def_->length;
        Read r = Read::Other;
        if (quick_ == Quick::Logical) {
            bool b = false;
            if ((r = fieldbytes::plainLogical(p, n, b)) == Read::Value) return b;
        } else if (quick_ == Quick::Number) {
            double v = 0;
            if ((r = fieldbytes::plainNumber(p, n, v)) == Read::Value) return v != 0;
        }
        if (r == Read::Null) return false;
    }
    const Value v = CurrentValue();
    if (isNull(v)) return false;
    if (auto b = std::get_if<bool>(&v)) return *b;
    if (auto n = std::get_if<double>(&v)) return *n != 0;
    if (auto t = std::get_if<TextValue>(&v)) {
        std::string_view s = trim(t->utf8);
        if (s.empty()) return false;
        if (detail::sameIgnoringCase(s, "True") || detail::sameIgnoringCase(s, "T") ||
            detail::sameIgnoringCase(s, "Ja") || detail::sameIgnoringCase(s, "J"))
            return true;
        if (detail::sameIgnoringCase(s, "False") || detail::sameIgnoringCase(s, "F") ||
            detail::sameIgnoringCase(s, "Nei") || detail::sameIgnoringCase(s, "N"))
            return false;
    }
    cannotRead(*this, "ja eller nei");
}

void TField::SetValue(const Value& v) {
    if (!table_.Editing()) {
        const DbfFile* file = table_.File();
        std::string name = file ? file->path().filename().string() : table_.TableName();
        throw EDatabaseError(ErrorKind::Usage, "Tabellen " + name + " er ikke i redigeringsmodus.");
    }
    if (type_ == TFieldType::ftString) {
        if (auto t = std::get_if<TextValue>(&v)) {
            const size_t limit = static_cast<size_t>(MaxEditLength());
            if (limit > 0 && utf8Length(t->utf8) > limit)
                throw EDatabaseError(ErrorKind::InvalidValue,
                                     "Teksten «" + t->utf8 + "» er for lang for feltet " + name_ +
                                         " (høyst " + std::to_string(limit) + " tegn).");
        }
    }
    table_.WriteField(*this, v);
}

namespace {

double smallintValue(const TField& f, double v) {
    const int32_t i = naming(f, [&] { return rtl::RoundToInt32(v); });
    if (i < kSmallintMin || i > kSmallintMax)
        throw rtl::EConvertError("Verdien " + std::to_string(i) +
                                 " er utenfor området -32768 til 32767 for feltet " + f.FieldName() + ".");
    return i;
}

}  // namespace

void TField::setAsString(std::string_view v) {
    setText(v);
}

void TField::setAsInteger(int32_t v) {
    switch (type_) {
        case TFieldType::ftFloat:
            SetValue(static_cast<double>(v));
            return;
        case TFieldType::ftSmallint:
            SetValue(smallintValue(*this, v));
            return;
        case TFieldType::ftDate:
            SetValue(DateValue{v});
            return;
        case TFieldType::ftString:
            SetValue(TextValue{std::to_string(v)});
            return;
        case TFieldType::ftBoolean:
            SetValue(v != 0);
            return;
    }
}

void TField::setAsFloat(double v) {
    switch (type_) {
        case TFieldType::ftFloat:
            SetValue(v);
            return;
        case TFieldType::ftSmallint:
            SetValue(smallintValue(*this, v));
            return;
        case TFieldType::ftDate:
            SetValue(DateValue{dayOf(v)});
            return;
        case TFieldType::ftString:
            SetValue(TextValue{rtl::FloatToStr(v)});
            return;
        case TFieldType::ftBoolean:
            SetValue(v != 0);
            return;
    }
}

void TField::setAsDateTime(rtl::TDateTime v) {
    switch (type_) {
        case TFieldType::ftFloat:
            SetValue(v);
            return;
        case TFieldType::ftSmallint:
            SetValue(smallintValue(*this, dayOf(v)));
            return;
        case TFieldType::ftDate:
            SetValue(DateValue{dayOf(v)});
            return;
        case TFieldType::ftString:
            SetValue(TextValue{rtl::DateToStr(v)});
            return;
        case TFieldType::ftBoolean:
            cannotTake(*this, "en dato");
    }
}

void TField::setAsBoolean(bool v) {
    switch (type_) {
        case TFieldType::ftFloat:
        case TFieldType::ftSmallint:
            SetValue(v ? 1.0 : 0.0);
            return;
        case TFieldType::ftBoolean:
            SetValue(v);
            return;
        case TFieldType::ftString:
            SetValue(TextValue{Display(v)});
            return;
        case TFieldType::ftDate:
            cannotTake(*this, "ja eller nei");
    }
}

void TField::Clear() {
    SetValue(Null{});
}

std::string TField::DisplayText() const {
    return Display(CurrentValue());
}
std::string TField::Text() const {
    return Edit(CurrentValue());
}
std::string TField::DisplayTextOf(const uint8_t* record) const {
    return Display(ValueOf(record));
}
std::string TField::EditTextOf(const uint8_t* record) const {
    return Edit(ValueOf(record));
}

void TField::setText(std::string_view text) {
    if (type_ != TFieldType::ftString && trim(text).empty()) {
        Clear();
        return;
    }
    // Parse first: a refused entry leaves the value as it was.
    SetValue(Parse(text));
}

int TField::MaxEditLength() const {
    const DbfFile* file = table_.File();
    const FieldDef* def =
        file && fileField_ >= 0 ? &file->info().fields[static_cast<size_t>(fileField_)] : nullptr;
    switch (type_) {
        case TFieldType::ftString:
            return def ? static_cast<int>(def->length) : size_;
        case TFieldType::ftDate:
            return 10;  // d.m.yyyy with room for two-digit days and months
        case TFieldType::ftFloat:
        case TFieldType::ftSmallint:
            return def && (def->type == 'N' || def->type == 'F') ? static_cast<int>(def->length) : 0;
        case TFieldType::ftBoolean:
            return 0;
    }
    return 0;
}

std::string TField::Display(const Value& v) const {
    return std::visit(
        [&](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Null>) {
                return "";
            } else if constexpr (std::is_same_v<T, double>) {
                return rtl::FloatToStr(x);
            } else if constexpr (std::is_same_v<T, DateValue>) {
                return rtl::DateToStr(x.days);
            } else if constexpr (std::is_same_v<T, DateTimeValue>) {
                return DataType() == TFieldType::ftDate ? rtl::DateToStr(x.value)
                                                        : rtl::DateTimeToStr(x.value);
            } else if constexpr (std::is_same_v<T, bool>) {
                return x ? "True" : "False";
            } else if constexpr (std::is_same_v<T, TextValue>) {
                return x.utf8;
            } else {
                return x.bytes;
            }
        },
        v);
}

// --- numbers

bool TFloatField::Accepts(const FieldDef& def) const {
    switch (def.type) {
        case 'N':
        case 'F':
        case 'O':
        case 'Y':
        case 'I':
        case '+':
            return true;
        case 'B':
            return def.length == 8;  // FoxPro's double; dBase's B is a binary memo
        default:
            return false;
    }
}

std::string TFloatField::Display(const Value& v) const {
    if (auto n = std::get_if<double>(&v)) return format_.empty() ? rtl::FloatToStr(*n) : parsedFormat_(*n);
    return TField::Display(v);
}

std::string TFloatField::Edit(const Value& v) const {
    return TField::Display(v);
}

Value TFloatField::Parse(std::string_view text) const {
    return naming(*this, [&] { return rtl::StrToFloat(trim(text)); });
}

bool TSmallintField::Accepts(const FieldDef& def) const {
    if (def.type == 'I') return true;
    return (def.type == 'N' || def.type == 'F') && def.decimals == 0 && def.length <= 6;
}

Value TSmallintField::Parse(std::string_view text) const {
    const int64_t i = naming(*this, [&] { return rtl::StrToInt(trim(text)); });
    if (i < kSmallintMin || i > kSmallintMax)
        throw rtl::EConvertError("Verdien " + std::to_string(i) +
                                 " er utenfor området -32768 til 32767 for feltet " + FieldName() + ".");
    return static_cast<double>(i);
}

// --- dates

bool TDateField::Accepts(const FieldDef& def) const {
    return def.type == 'D' || def.type == 'T' || def.type == '@';
}

Value TDateField::Parse(std::string_view text) const {
    return DateValue{dayOf(naming(*this, [&] { return rtl::StrToDate(trim(text)); }))};
}

// --- texts

bool TStringField::Accepts(const FieldDef& def) const {
    return def.type == 'C';
}

Value TStringField::Parse(std::string_view text) const {
    return TextValue{std::string(text)};
}

// --- yes/no

namespace {

struct Words {
    std::string yes, no;
};

Words wordsOf(const std::string& values) {
    if (values.empty()) return {"True", "False"};
    const size_t semi = values.find(';');
    if (semi == std::string::npos) return {values, ""};
    return {values.substr(0, semi), values.substr(semi + 1)};
}

}  // namespace

bool TBooleanField::Accepts(const FieldDef& def) const {
    return def.type == 'L';
}

std::string TBooleanField::Display(const Value& v) const {
    if (auto b = std::get_if<bool>(&v)) {
        Words w = wordsOf(values_);
        return *b ? w.yes : w.no;
    }
    return TField::Display(v);
}

Value TBooleanField::Parse(std::string_view text) const {
    const std::string_view s = trim(text);
    const Words w = wordsOf(values_);
    if (!w.yes.empty() && detail::sameIgnoringCase(s, w.yes)) return true;
    if (!w.no.empty() && detail::sameIgnoringCase(s, w.no)) return false;
    // The first letter alone will do where the two words begin differently ("J" / "N").
    if (s.size() == 1 && !w.yes.empty() && !w.no.empty() &&
        !detail::sameIgnoringCase(w.yes.substr(0, 1), w.no.substr(0, 1))) {
        if (detail::sameIgnoringCase(s, w.yes.substr(0, 1))) return true;
        if (detail::sameIgnoringCase(s, w.no.substr(0, 1))) return false;
    }
    throw rtl::EConvertError("«" + std::string(s) + "» er ikke en gyldig verdi for feltet " + FieldName() +
                             " (" + w.yes + " eller " + w.no + ").");
}

}  // namespace db
