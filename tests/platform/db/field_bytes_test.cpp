// The raw-bytes readers against the general decoder: what they answer must be what it gives.
#include "platform/db/field_bytes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <string>

#include "platform/db/field_codec.h"

namespace {

using namespace db;
using fieldbytes::Read;

struct OneField {
    HeaderInfo h;
    std::string record;
    OneField(char type, uint32_t length) {
        h.recordLength = 1 + length;
        FieldDef f;
        f.name = "FELT";
        f.type = type;
        f.length = length;
        f.offset = 1;
        h.fields.push_back(f);
    }
    const uint8_t* bytes(const std::string& content) {
        record = " " + content;
        record.resize(h.recordLength, ' ');
        return reinterpret_cast<const uint8_t*>(record.data()) + 1;
    }
    Value general() const {
        return decodeField(h, h.fields[0], reinterpret_cast<const uint8_t*>(record.data()));
    }
};

std::string printable(const std::string& s) {
    std::string out;
    for (char c : s) out += c == 0 ? std::string("\\0") : std::string(1, c);
    return "«" + out + "»";
}

// What the number reader answered agrees with the decoder, bit for bit (the sign of zero too).
void expectNumberAgrees(OneField& f, const std::string& content, Read expected) {
    SCOPED_TRACE(printable(content));
    double v = 12345;
    const Read r = fieldbytes::plainNumber(f.bytes(content), f.h.fields[0].length, v);
    if (expected != Read::Other) {
        EXPECT_EQ(r, expected);
    }
    const Value g = f.general();
    if (r == Read::Null) {
        EXPECT_TRUE(isNull(g));
    }
    if (r == Read::Value) {
        ASSERT_TRUE(std::holds_alternative<double>(g));
        EXPECT_EQ(std::bit_cast<uint64_t>(v), std::bit_cast<uint64_t>(std::get<double>(g))) << v;
    }
}

TEST(FieldBytes, NumbersReadAsTheDecoderReadsThem) {
    struct Case {
        const char* content;
        Read read;  // Other: not claimed, the decoder decides
    };
    const Case cases[] = {
        {"        ", Read::Null},  {"      12", Read::Value}, {"12      ", Read::Value},
        {"  12    ", Read::Value}, {"     -12", Read::Value}, {"     +12", Read::Value},
        {"      -0", Read::Value}, {"   -0.00", Read::Value}, {"00000042", Read::Value},
        {"  0012.5", Read::Value}, {"   12.50", Read::Value}, {"    .125", Read::Value},
        {"   -.125", Read::Value}, {"     12.", Read::Value}, {" 1234.56", Read::Value},
        {"  2.675 ", Read::Value}, {"0.1     ", Read::Value}, {"       .", Read::Other},
        {"       -", Read::Other}, {"      +-", Read::Other}, {"    1e5 ", Read::Other},
        {"   1E-2 ", Read::Other}, {"    12,5", Read::Other}, {" 1,234.5", Read::Other},
        {"    1 2 ", Read::Other}, {"    12-3", Read::Other}, {"   1.2.3", Read::Other},
        {"    12a ", Read::Other}, {"   0x1F ", Read::Other}, {"    *** ", Read::Other},
        {"  inf   ", Read::Other},
    };
    OneField f('N', 8);
    for (const Case& c : cases) expectNumberAgrees(f, c.content, c.read);
    // NULs inside and around, as other writers pad
    expectNumberAgrees(f,
                       std::string("\0\0\0\0\0\0"
                                   "12",
                                   8),
                       Read::Value);
    expectNumberAgrees(f, std::string("12\0\0\0\0\0\0", 8), Read::Value);
    expectNumberAgrees(f,
                       std::string("  1\0"
                                   "2   ",
                                   8),
                       Read::Other);
}

TEST(FieldBytes, LongNumbersGoToTheDecoderPastFifteenDigits) {
    OneField f('N', 40);
    const struct {
        const char* content;
        Read read;
    } cases[] = {
        {"123456789012345", Read::Value},                           // 15 significant digits
        {"1234567890123456", Read::Other},                          // 16
        {"9007199254740993", Read::Other},                          // past 2^53
        {"0000000000000000000000000123456789012345", Read::Value},  // leading zeros do not count
        {"0.1234567890123456789012", Read::Other},                  // 22 significant digits
        {"0.0000000000000000000001", Read::Value},                  // 22 decimals
        {"0.00000000000000000000001", Read::Other},                 // 23
        {"-999999999999999.", Read::Value},
        {"1.00000000000000000000000000000", Read::Other},
        {"99999999999999999999999999999999999999", Read::Other},
        {"0.30000000000000004", Read::Other},
        {"                    0.1", Read::Value},
    };
    for (const auto& c : cases) expectNumberAgrees(f, c.content, c.read);
}

TEST(FieldBytes, DatesReadAsTheDecoderReadsThem) {
    const char* cases[] = {
        "20010317", "20000229", "19000228", "19000229", "21000229", "20040229", "20010431", "20011231",
        "20011232", "20011301", "20010001", "20010100", "00000101", "00010101", "99991231", "00000000",
        "        ", "2001031 ", " 2001031", "2001-3-1", "2001031A", "18991230", "18991229", "16000301",
    };
    OneField f('D', 8);
    auto check = [&](const std::string& content) {
        SCOPED_TRACE(printable(content));
        int32_t days = -1;
        const Read r = fieldbytes::plainDate(f.bytes(content), 8, days);
        ASSERT_NE(r, Read::Other);  // an eight-byte date is always answered
        const Value g = f.general();
        if (r == Read::Null) {
            EXPECT_TRUE(isNull(g));
        } else {
            ASSERT_TRUE(std::holds_alternative<DateValue>(g));
            EXPECT_EQ(days, std::get<DateValue>(g).days);
        }
    };
    for (const char* c : cases) check(c);
    check(std::string(8, '\0'));
    check(
        std::string("2001\0"
                    "317",
                    8));
    check(std::string("0000  \0\0", 8));
    // A date field of another length is the decoder's.
    OneField six('D', 6);
    int32_t days = 0;
    EXPECT_EQ(fieldbytes::plainDate(six.bytes("200103"), 6, days), Read::Other);
}

TEST(FieldBytes, LogicalsReadAsTheDecoderReadsThem) {
    OneField f('L', 1);
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        bool v = false;
        const Read r = fieldbytes::plainLogical(f.bytes(std::string(1, static_cast<char>(b))), 1, v);
        ASSERT_NE(r, Read::Other);
        const Value g = f.general();
        if (r == Read::Null)
            EXPECT_TRUE(isNull(g));
        else
            EXPECT_EQ(g, Value(v));
    }
}

// Random field contents from the bytes numbers and dates are made of, and every eight-digit date of some
// years: every answer the readers give is checked against the decoder's.
TEST(FieldBytes, RandomContentsAgreeWithTheDecoder) {
    std::mt19937 rng(20010317);
    const std::string alphabet = "0123456789000000000      .-+,eE\0x";
    OneField n('N', 12);
    OneField d('D', 8);
    size_t answered = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string s(12, ' ');
        const size_t len = rng() % 13;
        const size_t at = rng() % (13 - len);
        for (size_t k = 0; k < len; ++k) {
            // mostly digits, so that plain numbers come up often
            s[at + k] = rng() % 3 ? static_cast<char>('0' + rng() % 10) : alphabet[rng() % alphabet.size()];
        }
        double v = 0;
        const Read r = fieldbytes::plainNumber(n.bytes(s), 12, v);
        const Value g = n.general();
        if (r != Read::Other) ++answered;
        if (r == Read::Null) {
            ASSERT_TRUE(isNull(g)) << printable(s);
        }
        if (r == Read::Value) {
            ASSERT_TRUE(std::holds_alternative<double>(g)) << printable(s);
            ASSERT_EQ(std::bit_cast<uint64_t>(v), std::bit_cast<uint64_t>(std::get<double>(g)))
                << printable(s);
        }
        std::string ds(8, '0');
        for (char& c : ds)
            c = rng() % 50 ? static_cast<char>('0' + rng() % 10) : alphabet[rng() % alphabet.size()];
        int32_t days = 0;
        const Read dr = fieldbytes::plainDate(d.bytes(ds), 8, days);
        const Value dg = d.general();
        ASSERT_NE(dr, Read::Other);
        if (dr == Read::Null)
            ASSERT_TRUE(isNull(dg)) << printable(ds);
        else
            ASSERT_EQ(dg, Value(DateValue{days})) << printable(ds);
    }
    EXPECT_GT(answered, 100000u);  // the quick way answers most of them
    char buf[16];
    for (int y : {1, 4, 100, 1582, 1899, 1900, 1999, 2000, 2001, 2400, 9999}) {
        for (int m = 0; m <= 13; ++m) {
            for (int day = 0; day <= 32; ++day) {
                std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, day);
                int32_t days = 0;
                const Read r = fieldbytes::plainDate(d.bytes(buf), 8, days);
                const Value g = d.general();
                if (r == Read::Null)
                    ASSERT_TRUE(isNull(g)) << buf;
                else
                    ASSERT_EQ(g, Value(DateValue{days})) << buf;
            }
        }
    }
}

}  // namespace
