// Filter expressions: a condition on the fields of one table, read once into a compiled form that is
// tested on the raw bytes of each record without building a value for every field.
//
// The language:
//  - field names of the table, in any case;
//  - comparisons =, <>, <, >, <=, >= between a field and a constant (either side);
//  - AND, OR, NOT (any case) and parentheses; NOT binds tightest, then AND, then OR;
//  - constants: numbers with a point or a comma as decimal mark (an optional sign first), True and False
//    (any case, also .T. and .F.), dates dd.mm.yy or dd.mm.yyyy (day and month of one or two digits),
//    and text in single or double quotes (the quote doubled inside stands for itself).
// A number field takes number constants, a date field (also a date and time) dates, compared as calendar
// dates, a logical field True or False, a text field text, compared byte by byte in the table's code page
// with trailing spaces ignored. A two-digit year is the year nearest to today that ends in those digits
// (of two equally near, the earlier).
//
// An empty field (or one whose bytes cannot be read as its kind) satisfies no comparison, not even <>.
// NOT turns false into true whatever made it false: NOT MOR=5 holds for a record whose MOR is empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/errors.h"
#include "platform/db/header.h"
#include "platform/db/value.h"

namespace db {

class FilterExpr {
  public:
    // Reads text against the fields of the table h describes. Throws EDatabaseError when it cannot be
    // read, names a field the table lacks (or one of a kind that cannot be compared), or compares a field
    // with a constant of another kind; the message quotes the expression and points at the place.
    // An expression of blanks only is refused as well: having no filter is the caller's to express.
    static std::shared_ptr<const FilterExpr> compile(std::string_view text, const HeaderInfo& h);

    // Whether the record (deletion flag first, as the file holds it) passes.
    bool matches(const uint8_t* record) const;
    // matches for a run of count records laid end to end, len bytes each, with those marked deleted
    // refused: the indices of those that pass into out, in order, stopping once max have passed. Returns how
    // many passed; read is how many records it looked at (every one, or through the last that passed).
    uint32_t select(const uint8_t* run, uint32_t count, size_t len, uint32_t max, uint32_t* out,
                    uint32_t& read) const;

    const std::string& text() const;

    // For an index that can answer the filter from a tag: when the expression is one test field = constant,
    // or such a test joined by AND to the rest (at the top level, outside any OR or NOT), the first such
    // test. field is the index into HeaderInfo::fields; key is the constant as a value of the field's kind:
    // a double for number fields, a DateValue for date fields (also for a date and time field), a bool
    // for logical fields, a TextValue (UTF-8, trailing spaces removed) for text fields.
    // The records the tag holds under key include every record that passes; each must still be tested
    // with matches(), since the rest of the expression (and a key the tag rounds) may refuse it.
    struct EqualityTest {
        size_t field = 0;
        Value key;
    };
    std::optional<EqualityTest> equalityTest() const;

    ~FilterExpr();
    FilterExpr(const FilterExpr&) = delete;
    FilterExpr& operator=(const FilterExpr&) = delete;

  private:
    FilterExpr();
    friend class FilterParser;
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace db
