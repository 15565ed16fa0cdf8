// The raw-bytes readers against the general decoder: what they answer must be what it gives.
#include "platform/db/field_bytes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/codepage.h"
#include "platform/db/field_codec.h"
#include "platform/db/table_testing.h"
#include "platform/rtl/numfmt.h"
#include "table_fixture.h"

namespace {

using namespace db;
using fieldbytes::Read;

struct OneField {
    HeaderInfo h;
    std::string record;
    OneField(char type, uint32_t length, uint8_t decimals = 0) {
        h.recordLength = 1 + length;
        FieldDef f;
        f.name = "FELT";
        f.type = type;
        f.length = length;
        f.decimals = decimals;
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

// The bytes of s right-aligned in a field of width n (cut from the left when longer).
std::string rightAligned(const std::string& s, size_t n) {
    return s.size() >= n ? s.substr(s.size() - n) : std::string(n - s.size(), ' ') + s;
}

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
    // The text a writer copies out is the number without the blanks around it.
    fieldbytes::PlainDigits d;
    EXPECT_EQ(fieldbytes::plainDigits(f.bytes(content), f.h.fields[0].length, d), r);
    if (r == Read::Value) {
        const size_t b = content.find_first_not_of(std::string(" \0", 2));
        const size_t e = content.find_last_not_of(std::string(" \0", 2)) + 1;
        EXPECT_EQ(d.begin, b);
        EXPECT_EQ(d.end, e);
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
        {"0.000000000000001", Read::Value},                         // 15 decimals
        {"0.0000000000000001", Read::Other},                        // 16
        {"-999999999999999.", Read::Value},
        {"1.00000000000000000000000000000", Read::Other},
        {"99999999999999999999999999999999999999", Read::Other},
        {"0.30000000000000004", Read::Other},
        {"                    0.1", Read::Value},
    };
    for (const auto& c : cases) expectNumberAgrees(f, c.content, c.read);
}

// What the whole-number reader answered is the decoder's number rounded as AsInteger rounds it.
::testing::AssertionResult wholeAgrees(OneField& f, const std::string& content, Read* read = nullptr,
                                       int64_t* value = nullptr) {
    int64_t whole = 0;
    const Read r = fieldbytes::plainWholeNumber(f.bytes(content), f.h.fields[0].length, whole);
    if (read) *read = r;
    if (value) *value = whole;
    const Value g = f.general();
    const double* x = std::get_if<double>(&g);
    if (r == Read::Other || (r == Read::Null && isNull(g)) ||
        (r == Read::Value && x && rtl::RoundHalfEven(*x) == static_cast<double>(whole)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << printable(content) << ": read " << static_cast<int>(r) << " " << whole << ", decoded "
           << (x ? std::to_string(*x) : std::string("no number"));
}

TEST(FieldBytes, WholeNumbersRoundAsAsIntegerRoundsTheDecodersNumber) {
    struct Case {
        const char* content;
        Read read;
        int64_t whole;
    };
    const Case cases[] = {
        {"              ", Read::Null, 0},
        {"          12.5", Read::Value, 12},
        {"          13.5", Read::Value, 14},
        {"         -12.5", Read::Value, -12},
        {"          -0.5", Read::Value, 0},
        {"           0.5", Read::Value, 0},
        {"           1.5", Read::Value, 2},
        {"          2.51", Read::Value, 3},
        {"        2.5000", Read::Value, 2},
        {"       2.50001", Read::Value, 3},
        {"  12          ", Read::Value, 12},
        {"          +4.5", Read::Value, 4},
        {"            5.", Read::Value, 5},
        {"            .5", Read::Value, 0},
        {"           -.6", Read::Value, -1},
        {"0000000000012 ", Read::Value, 12},
        {"12345678901234", Read::Value, 12345678901234},
        {"           1,5", Read::Other, 0},
        {"         1.2.3", Read::Other, 0},
        {"           abc", Read::Other, 0},
        {"             -", Read::Other, 0},
        {"           1e3", Read::Other, 0},
        {"          - 12", Read::Other, 0},
        {"           +-1", Read::Other, 0},
        {"             .", Read::Other, 0},
        {"  12", Read::Value, 12},  // NULs after it
    };
    OneField f('N', 14, 1);
    for (const Case& c : cases) {
        std::string content(c.content);
        content.resize(14, '\0');
        SCOPED_TRACE(printable(content));
        Read r = Read::Other;
        int64_t whole = 0;
        EXPECT_TRUE(wholeAgrees(f, content, &r, &whole));
        EXPECT_EQ(r, c.read);
        if (c.read == Read::Value) {
            EXPECT_EQ(whole, c.whole);
        }
    }
    // More than 15 digits are left to the decoder: there the nearest double may round otherwise.
    OneField wide('N', 20, 2);
    Read r = Read::Value;
    EXPECT_TRUE(wholeAgrees(wide, "  2.50000000000000001", &r));
    EXPECT_EQ(r, Read::Other);
}

TEST(FieldBytes, RandomWholeNumbersRoundAsTheDecodersNumber) {
    OneField f('N', 10, 2);
    const std::string alphabet = "0123456789 .-+,e5";
    std::mt19937 rng(41);
    for (int i = 0; i < 20000; ++i) {
        std::string content(10, ' ');
        const size_t from = rng() % 10;
        for (size_t k = from; k < 10; ++k) content[k] = alphabet[rng() % alphabet.size()];
        ASSERT_TRUE(wholeAgrees(f, content));
    }
    // Halves and near-halves of up to 15 digits, where a rounding of the double could differ from the
    // digits'.
    OneField wide('N', 24, 0);
    for (int i = 0; i < 20000; ++i) {
        const int len = 2 + static_cast<int>(rng() % 14);
        std::string s;
        for (int k = 0; k < len; ++k) s += static_cast<char>('0' + rng() % 10);
        const int point = 1 + static_cast<int>(rng() % static_cast<unsigned>(len - 1));
        s[static_cast<size_t>(point)] = rng() % 2 ? '5' : '4';
        s.insert(s.begin() + point, '.');
        ASSERT_TRUE(wholeAgrees(wide, rightAligned(rng() % 2 ? "-" + s : s, 24)));
    }
}

TEST(FieldBytes, DatesReadAsTheDecoderReadsThem) {
    const char* cases[] = {
        "20010317", "20000229", "19000228", "19000229", "21000229", "20040229", "20010431", "20011231",
        "20011232", "20011301", "20010001", "20010100", "00000101", "00010101", "99991231", "00000000",
        "        ", "2001031 ", " 2001031", "2001-3-1", "2001031A", "18991230", "18991229", "16000301",
        "20010105", "2001013 ", " 2001013", "20010230", "200101-1", "2001010a",
    };
    OneField f('D', 8);
    auto check = [&](const std::string& content) {
        SCOPED_TRACE(printable(content));
        int32_t days = -1;
        const Read r = fieldbytes::plainDate(f.bytes(content), 8, days);
        ASSERT_NE(r, Read::Other);  // an eight-byte date is always answered
        EXPECT_EQ(fieldbytes::realDate(f.bytes(content)), r == Read::Value);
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
    // Every seventh day of more than four centuries, against the calendar's own encoding.
    for (int32_t day = -100000; day < 100000 + 146097; day += 7) {
        std::vector<uint8_t> rec(9, ' ');
        try {
            encodeField(f.h, f.h.fields[0], DateValue{day}, rec.data());
        } catch (const std::exception&) {
            continue;  // before year 1
        }
        int32_t got = 0;
        ASSERT_EQ(fieldbytes::plainDate(rec.data() + 1, 8, got), Read::Value) << day;
        ASSERT_EQ(got, day);
    }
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

TEST(FieldBytes, TextsEndWhereTheDecoderEndsThem) {
    OneField f('C', 30);
    const std::string cases[] = {
        std::string(30, ' '),
        std::string(30, '\0'),
        "a",
        "  a",
        "a b",
        "a" + std::string(29, ' '),
        std::string(29, ' ') + "a",
        std::string(16, 'x'),
        std::string(17, 'x'),
        std::string(23, 'x') + " ",
        std::string(24, 'x'),
        std::string("ab\0cd", 5),
        std::string("\0abc", 4),
        std::string("ab \0        cd", 15),
        std::string(30, 'x'),
        "Fiskeoppdrett p\xE5 \xD8rland",
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(printable(c));
        const size_t len = fieldbytes::textLength(f.bytes(c), 30);
        const Value g = f.general();
        if (len == 0) {
            EXPECT_TRUE(isNull(g));
        } else {
            ASSERT_TRUE(std::holds_alternative<TextValue>(g));
            EXPECT_EQ(std::get<TextValue>(g).utf8, decodeText(1252, f.record.substr(1, len)));
        }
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
    // Numbers of 13 to 19 digits with a point among them, where a mantissa past 2^53 would be rounded
    // twice: the quick way must leave those to the decoder.
    OneField wide('N', 24);
    for (int i = 0; i < 100000; ++i) {
        const int len = 13 + static_cast<int>(rng() % 7);
        std::string s;
        for (int k = 0; k < len; ++k) s += static_cast<char>('0' + (k == 0 ? 1 + rng() % 9 : rng() % 10));
        s.insert(s.begin() + 1 + static_cast<int>(rng() % static_cast<unsigned>(len - 1)), '.');
        double v = 0;
        const Read r = fieldbytes::plainNumber(wide.bytes(rightAligned(s, 24)), 24, v);
        const Value g = wide.general();
        if (r == Read::Value) {
            ASSERT_EQ(std::bit_cast<uint64_t>(v), std::bit_cast<uint64_t>(std::get<double>(g))) << s;
        }
    }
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

namespace {

using tablefixture::Form;

// Every read a field object offers, as text: a number's bits, or what was thrown.
std::vector<std::string> everyRead(db::TTable& t, db::TField& f) {
    std::vector<std::string> out;
    auto put = [&](auto&& read) {
        try {
            out.push_back(read());
        } catch (const std::exception& e) {
            out.push_back(std::string("throws ") + e.what());
        }
    };
    auto bits = [](double v) { return std::to_string(std::bit_cast<uint64_t>(v)); };
    put([&] { return bits(f.AsFloat()); });
    put([&] { return std::to_string(f.AsInteger()); });
    put([&] { return bits(f.AsDateTime()); });
    put([&] { return std::string(f.AsBoolean() ? "true" : "false"); });
    put([&] { return f.AsString(); });
    put([&] { return std::string(f.IsNull() ? "null" : "value"); });
    put([&] { return f.DisplayText(); });
    put([&] { return f.Text(); });
    put([&] { return f.DisplayTextOf(t.ActiveBuffer()); });
    put([&] { return f.EditTextOf(t.ActiveBuffer()); });
    return out;
}

std::vector<db::TField*> formFields(Form& f) {
    return {&f.grnr, &f.mor, &f.volum, &f.pbefru, &f.dato, &f.tid, &f.altvraket, &f.enhet, &f.motakr};
}

}  // namespace

// The field objects' reads straight from the bytes against the same reads through the decoder alone, over
// tricky and random contents of every kind of field: values, texts and refusals must be the same.
TEST(FieldBytes, FieldObjectsReadAsThroughTheDecoder) {
    testsupport::TempDir dir;
    const auto path = tablefixture::makeTable(dir / "T.DBF", {});
    const db::HeaderInfo h = tablefixture::headerOf(path);
    auto field = [&](const char* name) -> const db::FieldDef& {
        for (const auto& f : h.fields)
            if (f.name == name) return f;
        throw std::runtime_error(name);
    };
    const std::vector<std::string> numbers = {"",
                                              "0",
                                              "-0",
                                              "+0",
                                              "-0.00",
                                              "12",
                                              "-12",
                                              "+12",
                                              "12.5",
                                              "0012.5",
                                              ".5",
                                              "-.5",
                                              "5.",
                                              "007",
                                              "32767",
                                              "32768",
                                              "-32768",
                                              "-32769",
                                              "99999999",
                                              "2147483648",
                                              "1e5",
                                              "1E-2",
                                              "12,5",
                                              "1,234.5",
                                              "1 2",
                                              "12-3",
                                              "1.2.3",
                                              "12a",
                                              "***",
                                              "-",
                                              ".",
                                              "+-5",
                                              "2.675",
                                              "0.1",
                                              "1234567.89",
                                              "1234567890123456",
                                              "0.30000000000000004",
                                              std::string("\0\0"
                                                          "12",
                                                          4),
                                              std::string("1\0"
                                                          "2",
                                                          3),
                                              "12  ",
                                              "  12  ",
                                              "123456789012345",
                                              "9007199254740993"};
    const std::vector<std::string> dates = {"20010317",
                                            "20000229",
                                            "19000229",
                                            "20010431",
                                            "20011232",
                                            "20011301",
                                            "20010001",
                                            "20010100",
                                            "00000101",
                                            "00010101",
                                            "99991231",
                                            "00000000",
                                            "        ",
                                            "2001031 ",
                                            " 2001031",
                                            "2001-3-1",
                                            "2001031A",
                                            "18991230",
                                            "18991229",
                                            std::string(8, '\0'),
                                            std::string("2001\0"
                                                        "317",
                                                        8)};
    const std::vector<std::string> texts = {"",
                                            "a",
                                            "  a",
                                            "a b",
                                            "09:45",
                                            "Fiskeoppdrett p\xE5 \xD8rland",
                                            std::string(30, 'x'),
                                            std::string("ab\0cd", 5),
                                            std::string("\0abc", 4),
                                            "=1+2",
                                            "\x80\x81\xFF",
                                            std::string(30, ' ')};
    std::mt19937 rng(17);
    const std::string alphabet = std::string("0123456789 .-+,eE\0x*", 20);
    auto randomText = [&](size_t n, bool digitsMostly) {
        std::string s(rng() % (n + 1), ' ');
        for (char& c : s)
            c = digitsMostly && rng() % 3 ? static_cast<char>('0' + rng() % 10)
                                          : alphabet[rng() % alphabet.size()];
        return s;
    };
    std::vector<uint8_t> all;
    const size_t rounds = 3000;
    for (size_t i = 0; i < rounds; ++i) {
        std::string rec(h.recordLength, ' ');
        auto put = [&](const char* name, const std::string& bytes) {
            const db::FieldDef& f = field(name);
            std::memcpy(rec.data() + f.offset, bytes.data(), std::min<size_t>(bytes.size(), f.length));
        };
        const bool tricky = i < 400;
        for (const char* n : {"GRNR", "MOR", "VOLUM", "PBEFRU", "ENHET"}) {
            const size_t w = field(n).length;
            const std::string s =
                tricky ? numbers[(i + std::strlen(n)) % numbers.size()] : randomText(w, true);
            put(n, (i % 4 == 3) ? s + std::string(w, ' ') : rightAligned(s, w));
        }
        std::string date = tricky ? dates[i % dates.size()] : randomText(8, true);
        if (!tricky && rng() % 2) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%04d%02d%02d", static_cast<int>(rng() % 3000),
                          static_cast<int>(rng() % 14), static_cast<int>(rng() % 33));
            date = buf;
        }
        put("DATO", date + std::string(8, ' '));
        put("ALTVRAKET", std::string(1, static_cast<char>(i % 256)));
        put("MOTAKR", tricky ? texts[i % texts.size()] : randomText(30, false));
        put("TID", tricky ? texts[(i + 5) % texts.size()] : randomText(5, true));
        all.insert(all.end(), rec.begin(), rec.end());
    }
    tablefixture::appendRaw(path, all);

    Form quick(path), general(path);
    db::TableTesting::SetQuickReads(general.table, false);
    quick.table.Open();
    general.table.Open();
    const auto qf = formFields(quick), gf = formFields(general);
    size_t rows = 0;
    for (; !quick.table.Eof(); quick.table.Next(), general.table.Next(), ++rows) {
        ASSERT_FALSE(general.table.Eof());
        for (size_t k = 0; k < qf.size(); ++k) {
            SCOPED_TRACE(qf[k]->FieldName() + " of record " + std::to_string(quick.table.RecNo()));
            ASSERT_EQ(everyRead(quick.table, *qf[k]), everyRead(general.table, *gf[k]));
        }
    }
    EXPECT_EQ(rows, rounds);
}
