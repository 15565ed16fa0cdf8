// Field objects: owned by the form, bound to the table's file fields by name and kind at Open.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/errors.h"
#include "platform/db/value.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/numfmt.h"

namespace db {

class TTable;
struct FieldDef;
struct HeaderInfo;
namespace fieldbytes {
enum class Form : uint8_t;
}

enum class TFieldType { ftFloat, ftDate, ftString, ftBoolean, ftSmallint };
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

class TField {
  public:
    // Registers the field with the table, after the fields registered before it (the field order).
    TField(TTable& table, std::string fieldName, TFieldType type, int size = 0);
    virtual ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TTable& DataSet() const { return table_; }
    const std::string& FieldName() const { return name_; }
    TFieldType DataType() const { return type_; }
    int Size() const { return size_; }
    int Index() const;  // position among the table's fields

    // The label, or the field name where none is set.
    std::string DisplayLabel() const;
    void setDisplayLabel(std::string label) { label_ = std::move(label); }
    // In characters (digits of the grid font); the kind's default where none is set (text: its size).
    int DisplayWidth() const;
    void setDisplayWidth(int w) { width_ = w; }
    virtual TAlignment Alignment() const;

    // Binding to the file's field while the table is open; -1 when closed.
    int FileFieldIndex() const { return fileField_; }
    // The file field's definition and the file's layout while bound, for reading records' bytes; nullptr
    // when closed.
    const FieldDef* FileField() const { return def_; }
    const HeaderInfo* FileHeader() const { return header_; }

    // Typed access to the current record. Reads never fail on an empty value or when there is no current
    // record: 0, empty text, day 0, false.
    bool IsNull() const;
    virtual std::string AsString() const;
    virtual int32_t AsInteger() const;  // rounded half to even; EConvertError past 32 bits
    virtual double AsFloat() const;
    virtual rtl::TDateTime AsDateTime() const;
    virtual bool AsBoolean() const;
    // Writes need the table in editing or inserting; EDatabaseError otherwise, and for values that the
    // file field cannot hold (too wide, a character the code page lacks).
    virtual void setAsString(std::string_view v);
    virtual void setAsInteger(int32_t v);
    virtual void setAsFloat(double v);
    virtual void setAsDateTime(rtl::TDateTime v);
    virtual void setAsBoolean(bool v);
    void Clear();

    // Texts of the grid: the display form and the edit form of the current record or any record's bytes.
    std::string DisplayText() const;
    std::string Text() const;
    std::string DisplayTextOf(const uint8_t* record) const;
    std::string EditTextOf(const uint8_t* record) const;
    // The user's typing: empty text clears; anything the kind cannot take is refused with EConvertError
    // (or EDatabaseError for what the file field cannot hold), leaving the value as it was.
    void setText(std::string_view text);
    // Longest text the editor should accept (characters).
    int MaxEditLength() const;

    // For the table: whether a file field of this definition can serve this kind.
    virtual bool Accepts(const FieldDef& def) const = 0;

  protected:
    Value CurrentValue() const;
    Value ValueOf(const uint8_t* record) const;
    void SetValue(const Value& v);
    virtual std::string Display(const Value& v) const;
    virtual std::string Edit(const Value& v) const { return Display(v); }
    virtual Value Parse(std::string_view text) const = 0;
    virtual int DefaultWidth() const = 0;

  private:
    friend class TTable;
    // The table binds while its file is open (the definitions are kept for fast reads) and unbinds with -1.
    void Bind(int fileFieldIndex);
    // The plain forms of the bound file field read straight from its bytes (field_bytes.h), the rest by
    // decodeField; false when the field's bytes are for decodeField.
    bool QuickValue(const uint8_t* record, Value& out) const;
    // A text field's first len bytes at p (len > 0) as UTF-8.
    std::string TextOf(const uint8_t* p, size_t len) const;
    // The current record's bytes when the field is bound and there is one; else nullptr.
    const uint8_t* QuickBytes() const;
    TTable& table_;
    std::string name_;
    TFieldType type_;
    int size_;
    std::string label_;
    int width_ = 0;
    int fileField_ = -1;
    const HeaderInfo* header_ = nullptr;
    const FieldDef* def_ = nullptr;
    fieldbytes::Form quick_{};  // None
    bool asciiSame_ = false;    // the code page takes bytes below 0x80 to the same characters
};

class TFloatField : public TField {
  public:
    TFloatField(TTable& t, std::string name) : TField(t, std::move(name), TFieldType::ftFloat) {}
    const std::string& DisplayFormat() const { return format_; }
    void setDisplayFormat(std::string f) {
        format_ = std::move(f);
        parsedFormat_ = rtl::NumberFormat(format_);
    }
    TAlignment Alignment() const override { return TAlignment::taRightJustify; }
    bool Accepts(const FieldDef& def) const override;

  protected:
    std::string Display(const Value& v) const override;
    std::string Edit(const Value& v) const override;
    Value Parse(std::string_view text) const override;
    int DefaultWidth() const override { return 10; }

  private:
    std::string format_;
    rtl::NumberFormat parsedFormat_;
};

class TSmallintField : public TField {
  public:
    TSmallintField(TTable& t, std::string name) : TField(t, std::move(name), TFieldType::ftSmallint) {}
    TAlignment Alignment() const override { return TAlignment::taRightJustify; }
    bool Accepts(const FieldDef& def) const override;

  protected:
    Value Parse(std::string_view text) const override;
    int DefaultWidth() const override { return 6; }
};

class TDateField : public TField {
  public:
    TDateField(TTable& t, std::string name) : TField(t, std::move(name), TFieldType::ftDate) {}
    bool Accepts(const FieldDef& def) const override;

  protected:
    Value Parse(std::string_view text) const override;
    int DefaultWidth() const override { return 10; }
};

class TStringField : public TField {
  public:
    TStringField(TTable& t, std::string name, int size)
        : TField(t, std::move(name), TFieldType::ftString, size) {}
    bool Accepts(const FieldDef& def) const override;

  protected:
    Value Parse(std::string_view text) const override;
    int DefaultWidth() const override { return Size() > 0 ? Size() : MaxEditLength(); }
};

class TBooleanField : public TField {
  public:
    TBooleanField(TTable& t, std::string name) : TField(t, std::move(name), TFieldType::ftBoolean) {}
    // "Ja;Nei": the words shown and typed for true and false.
    const std::string& DisplayValues() const { return values_; }
    void setDisplayValues(std::string v) { values_ = std::move(v); }
    bool Accepts(const FieldDef& def) const override;

  protected:
    std::string Display(const Value& v) const override;
    Value Parse(std::string_view text) const override;
    int DefaultWidth() const override { return 5; }

  private:
    std::string values_;
};

}  // namespace db
