// Date and number fields read straight from their bytes give what the general decoder and the field's
// readers give, on the field contents that trip a hand-written parser.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/db/field_codec.h"
#include "platform/db/raw_field.h"
#include "platform/rtl/numfmt.h"

namespace {

db::HeaderInfo layout(char type, uint32_t length, uint8_t decimals = 0) {
    db::HeaderInfo h;
    h.recordLength = 1 + length;
    db::FieldDef f;
    f.name = "F";
    f.type = type;
    f.length = length;
    f.decimals = decimals;
    f.offset = 1;
    h.fields.push_back(f);
    return h;
}

std::vector<uint8_t> recordOf(const std::string& bytes) {
    std::vector<uint8_t> rec(1 + bytes.size(), ' ');
    std::memcpy(rec.data() + 1, bytes.data(), bytes.size());
    return rec;
}

// Whether the raw reading of a number field agrees with decodeField rounded as AsInteger rounds.
::testing::AssertionResult sameNumber(const db::HeaderInfo& h, const std::string& bytes) {
    const auto rec = recordOf(bytes);
    int64_t whole = 0;
    const db::RawRead r = db::rawWholeNumber(h.fields[0], rec.data(), whole);
    const db::Value v = db::decodeField(h, h.fields[0], rec.data());
    const double* x = std::get_if<double>(&v);
    if (r == db::RawRead::General) return ::testing::AssertionSuccess();
    if (r == db::RawRead::Empty && !x) return ::testing::AssertionSuccess();
    if (r == db::RawRead::Value && x && rtl::RoundHalfEven(*x) == static_cast<double>(whole))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "'" << bytes << "': raw " << static_cast<int>(r) << " " << whole
                                         << ", decoded " << (x ? std::to_string(*x) : std::string("null"));
}

TEST(RawField, NumbersReadAsTheDecoderAndAsIntegerReadThem) {
    const db::HeaderInfo h = layout('N', 14, 1);
    struct Case {
        const char* bytes;
        db::RawRead read;
        int64_t whole;
    };
    const Case cases[] = {
        {"              ", db::RawRead::Empty, 0},
        {"          12.5", db::RawRead::Value, 12},
        {"          13.5", db::RawRead::Value, 14},
        {"         -12.5", db::RawRead::Value, -12},
        {"          -0.5", db::RawRead::Value, 0},
        {"           0.5", db::RawRead::Value, 0},
        {"           1.5", db::RawRead::Value, 2},
        {"          2.51", db::RawRead::Value, 3},
        {"        2.5000", db::RawRead::Value, 2},
        {"       2.50001", db::RawRead::Value, 3},
        {"  12          ", db::RawRead::Value, 12},
        {"          +4.5", db::RawRead::Value, 4},
        {"            5.", db::RawRead::Value, 5},
        {"            .5", db::RawRead::Value, 0},
        {"           -.6", db::RawRead::Value, -1},
        {"0000000000012 ", db::RawRead::Value, 12},
        {"12345678901234", db::RawRead::Value, 12345678901234},
        {"           1,5", db::RawRead::General, 0},
        {"         1.2.3", db::RawRead::General, 0},
        {"           abc", db::RawRead::General, 0},
        {"             -", db::RawRead::General, 0},
        {"           1e3", db::RawRead::General, 0},
        {"          - 12", db::RawRead::General, 0},
        {"           +-1", db::RawRead::General, 0},
        {"             .", db::RawRead::General, 0},
        {"  12", db::RawRead::Value, 12},  // NULs after it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string bytes(c.bytes);
        bytes.resize(14, '\0');
        const auto rec = recordOf(bytes);
        int64_t whole = 0;
        EXPECT_EQ(db::rawWholeNumber(h.fields[0], rec.data(), whole), c.read);
        if (c.read == db::RawRead::Value) {
            EXPECT_EQ(whole, c.whole);
        }
        EXPECT_TRUE(sameNumber(h, bytes));
    }
    // More than 15 digits are left to the decoder: there the nearest double may round otherwise.
    const db::HeaderInfo wide = layout('N', 20, 2);
    const auto rec = recordOf("  2.50000000000000001");
    int64_t whole = 0;
    EXPECT_EQ(db::rawWholeNumber(wide.fields[0], rec.data(), whole), db::RawRead::General);
}

TEST(RawField, RandomNumberTextReadsAsTheDecoderReadsIt) {
    const db::HeaderInfo h = layout('N', 10, 2);
    const std::string alphabet = "0123456789 .-+,e5";
    std::mt19937 rng(41);
    for (int i = 0; i < 20000; ++i) {
        std::string bytes(10, ' ');
        const size_t from = rng() % 10;
        for (size_t k = from; k < 10; ++k) bytes[k] = alphabet[rng() % alphabet.size()];
        ASSERT_TRUE(sameNumber(h, bytes));
    }
}

TEST(RawField, DatesReadAsTheDecoderReadsThem) {
    const db::HeaderInfo h = layout('D', 8);
    for (const char* bytes :
         {"20010105", "        ", "00000000", "2001013 ", " 2001013", "20010230", "20000229", "19000229",
          "00010101", "99991231", "20011301", "200101-1", "2001010a", "00000101"}) {
        SCOPED_TRACE(bytes);
        const auto rec = recordOf(bytes);
        int32_t days = 0;
        const db::RawRead r = db::rawDate(h.fields[0], rec.data(), days);
        const db::Value v = db::decodeField(h, h.fields[0], rec.data());
        ASSERT_NE(r, db::RawRead::General);
        if (const auto* d = std::get_if<db::DateValue>(&v)) {
            EXPECT_EQ(r, db::RawRead::Value);
            EXPECT_EQ(days, d->days);
        } else {
            EXPECT_EQ(r, db::RawRead::Empty);
            EXPECT_TRUE(std::holds_alternative<db::Null>(v));
        }
    }
    // Every day of four centuries, against the calendar's own encoding.
    for (int32_t day = -100000; day < 100000 + 146097; day += 7) {
        const db::Value v = db::DateValue{day};
        std::vector<uint8_t> rec(9, ' ');
        try {
            db::encodeField(h, h.fields[0], v, rec.data());
        } catch (const std::exception&) {
            continue;  // before year 1
        }
        int32_t got = 0;
        ASSERT_EQ(db::rawDate(h.fields[0], rec.data(), got), db::RawRead::Value) << day;
        ASSERT_EQ(got, day);
    }
}

}  // namespace
