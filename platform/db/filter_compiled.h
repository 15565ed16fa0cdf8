// The comparisons a filter expression compiles to, each a test of one field on a record's bytes, and the
// loop that tests a run of records with the test inlined: what a filter costs a record is then about what
// a hand-written scan of the mapped file costs. Internal to the filter expression.
//
// Each test gives exactly what decoding the field would: the bytes in the form this program and dBase write
// (a right-aligned number, eight date digits, one logical byte) are read in place; a number in any other form
// is read by the decoder.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "platform/db/field_bytes.h"
#include "platform/db/header.h"
#include "platform/db/record_run.h"

namespace db::detail {

enum class FilterOp : uint8_t { Eq, Ne, Lt, Gt, Le, Ge };

template <class T>
bool compare(FilterOp op, const T& a, const T& b) {
    switch (op) {
        case FilterOp::Eq:
            return a == b;
        case FilterOp::Ne:
            return a != b;
        case FilterOp::Lt:
            return a < b;
        case FilterOp::Gt:
            return a > b;
        case FilterOp::Le:
            return a <= b;
        case FilterOp::Ge:
            return a >= b;
    }
    return false;
}

// A number field's value as the decoder reads it; false when it reads none.
bool readNumber(const HeaderInfo& h, const FieldDef& f, const uint8_t* record, double& out);

struct NumberTest {
    const HeaderInfo* header = nullptr;
    const FieldDef* field = nullptr;
    uint32_t offset = 0, length = 0;
    FilterOp op = FilterOp::Eq;
    double constant = 0;

    bool operator()(const uint8_t* rec) const {
        double v;
        const fieldbytes::Read plain = fieldbytes::plainNumber(rec + offset, length, v);
        if (plain == fieldbytes::Read::Null) return false;
        if (plain == fieldbytes::Read::Other && !readNumber(*header, *field, rec, v)) return false;
        return compare(op, v, constant);
    }
};

// A date field's eight bytes as one number whose order is theirs (and so the calendar's for real dates).
inline uint64_t dateKey(const uint8_t* p) {
    uint64_t k;
    std::memcpy(&k, p, 8);
    if constexpr (std::endian::native == std::endian::little) k = __builtin_bswap64(k);
    return k;
}

// A date field's bytes (as dateKey reads them) inside, or outside, lo..lo + span, and a real date. Every
// comparison with one date is such a range, and so are several joined by AND.
struct DateTest {
    uint32_t offset = 0;
    uint64_t lo = 0, span = 0;
    bool inside = true;
    // Whether the range is one real date: bytes equal to it are that date.
    bool oneDate = false;

    bool operator()(const uint8_t* rec) const {
        const uint8_t* p = rec + offset;
        if ((dateKey(p) - lo <= span) != inside) return false;
        return oneDate || fieldbytes::realDate(p);
    }
};

// A logical field's byte: for each of the 256, whether it passes.
struct LogicalTest {
    uint32_t offset = 0;
    std::array<bool, 256> pass{};

    bool operator()(const uint8_t* rec) const { return pass[rec[offset]]; }
};

// A text field's bytes, up to a NUL and without trailing spaces, against text in the table's code page.
struct TextTest {
    uint32_t offset = 0, length = 0;
    FilterOp op = FilterOp::Eq;
    std::string text;

    bool operator()(const uint8_t* rec) const {
        const uint8_t* p = rec + offset;
        const size_t e = fieldbytes::textLength(p, length);
        if (e == 0) return false;
        return compare(op, std::string_view(reinterpret_cast<const char*>(p), e).compare(text), 0);
    }
};

template <class A, class B>
struct AndTest {
    A a;
    B b;
    bool operator()(const uint8_t* rec) const { return a(rec) && b(rec); }
};

template <class A, class B>
struct OrTest {
    A a;
    B b;
    bool operator()(const uint8_t* rec) const { return a(rec) || b(rec); }
};

// A compiled expression: one record at a time, or a run.
class RecordSelector {
  public:
    virtual ~RecordSelector() = default;
    virtual bool matches(const uint8_t* rec) const = 0;
    virtual uint32_t select(const uint8_t* run, uint32_t count, size_t len, uint32_t max, uint32_t* out,
                            uint32_t& read) const = 0;
};

template <class Test>
class SelectorOf final : public RecordSelector {
  public:
    explicit SelectorOf(Test t) : test_(std::move(t)) {}
    bool matches(const uint8_t* rec) const override { return test_(rec); }
    uint32_t select(const uint8_t* run, uint32_t count, size_t len, uint32_t max, uint32_t* out,
                    uint32_t& read) const override {
        return selectRun(test_, run, count, len, max, out, read);
    }

  private:
    Test test_;
};

}  // namespace db::detail
