// Field values read from and written to record bytes, one field at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/db/dbffile.h"

namespace {

using namespace db;

// A header with a single field and one record buffer, so a codec call can be tested without a
// file. The field starts at offset 1, after the deletion flag, and the buffer is always one byte
// longer than the field.
struct OneField {
    HeaderInfo h;
    std::string record;

    OneField(char type, uint32_t length, uint8_t decimals = 0, Flavour flavour = Flavour::DBase3,
             int codePage = 1252) {
        h.flavour = flavour;
        h.codePage = codePage;
        h.recordLength = 1 + length;
        FieldDef f;
        f.name = "FELT";
        f.type = type;
        f.length = length;
        f.decimals = decimals;
        f.offset = 1;
        h.fields.push_back(f);
        record.assign(1 + length, ' ');
    }
    // The codec gets a bare pointer and takes the width from the field definition, so `bytes` must
    // be as long as the field.
    Value decode(const std::string& bytes) {
        record = " " + bytes;
        return decodeField(h, h.fields[0], reinterpret_cast<const uint8_t*>(record.data()));
    }
    std::string encode(const Value& v) {
        // The "#" fill shows which bytes the encoder wrote: padding it leaves out stays visible,
        // and after a refusal the whole field should still be "#".
        record.assign(1 + h.fields[0].length, '#');
        encodeField(h, h.fields[0], v, reinterpret_cast<uint8_t*>(record.data()));
        return record.substr(1);
    }
};

// Appends byte by byte, so zero bytes are kept; a string built from a plain literal would end at
// the first one.
std::string bin(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

// Gives values a readable form for comparison and failure messages. The case numbers follow the
// order of the alternatives in `Value`; if that order changes, `std::get` throws here. Numbers
// show six decimals, and raw values show their byte count.
std::string show(const Value& v) {
    switch (v.index()) {
        case 0:
            return "Null";
        case 1:
            return "double " + std::to_string(std::get<double>(v));
        case 2:
            return "date " + std::to_string(std::get<DateValue>(v).days);
        case 3:
            return "datetime " + std::to_string(std::get<DateTimeValue>(v).value);
        case 4:
            return std::get<bool>(v) ? "true" : "false";
        case 5:
            return "text '" + std::get<TextValue>(v).utf8 + "'";
        default:
            return "raw " + std::to_string(std::get<RawValue>(v).bytes.size());
    }
}

// `bytes` is the field's content without the deletion flag, and its size must equal `length`.
struct DecodeCase {
    char type;
    uint32_t length;
    uint8_t decimals;
    Flavour flavour;
    int codePage;
    std::string bytes;
    Value expected;
};

TEST(FileCodec, DecodesWhatTheFileHolds) {
    const Flavour d3 = Flavour::DBase3, d7 = Flavour::DBase7, vfp = Flavour::VisualFoxPro;
    // Day 0 is 1899-12-30, so 18991229 is -1 and 20050317 is 38428. A single comma is a decimal
    // comma ("1,50" is 1.5), but before a point it separates thousands ("1,200.00" is 1200). dBase
    // 7 integers are big-endian with the sign bit flipped: 80 00 00 01 is 1. Its doubles flip the
    // sign bit when positive and all bits when negative, which leaves all zeros free to mean null.
    // FoxPro currency counts 1/10000: 99 C3 34 06 is 104121241, or 10412.1241.
    const std::vector<DecodeCase> cases = {
        // numbers, including the junk real files hold
        {'N', 5, 0, d3, 1252, "  123", 123.0},
        {'N', 8, 2, d3, 1252, "   12.30", 12.3},
        {'N', 5, 0, d3, 1252, "  -12", -12.0},
        {'N', 5, 0, d3, 1252, "12   ", 12.0},
        {'N', 5, 0, d3, 1252, "  0.0", 0.0},
        {'N', 6, 2, d3, 1252, "  1,50", 1.5},
        {'N', 8, 2, d3, 1252, "1,200.00", 1200.0},
        {'N', 8, 2, d3, 1252, "1,2,3   ", Null{}},
        {'F', 10, 3, d3, 1252, "   1.5E+02", 150.0},
        {'N', 120, 100, d3, 1252, "  3432531242." + std::string(100, '0') + "       ", 3432531242.0},
        {'N', 5, 0, d3, 1252, "     ", Null{}},
        {'N', 5, 0, d3, 1252, bin({0, 0, 0, 0, 0}), Null{}},
        {'N', 5, 0, d3, 1252, bin({0, 'x', '1', 0, '2'}), Null{}},
        {'N', 5, 0, d3, 1252, "*****", Null{}},
        {'N', 5, 0, d3, 1252, "    .", Null{}},
        {'N', 5, 0, d3, 1252, "    -", Null{}},
        {'N', 5, 0, d3, 1252, " 1 2 ", Null{}},
        {'N', 5, 0, d3, 1252, "  inf", Null{}},
        {'N', 5, 0, d3, 1252, "0x1A ", Null{}},
        // dates
        {'D', 8, 0, d3, 1252, "20050317", DateValue{38428}},
        {'D', 8, 0, d3, 1252, "18991229", DateValue{-1}},
        {'D', 8, 0, d3, 1252, "20000229", DateValue{36585}},
        {'D', 8, 0, d3, 1252, "        ", Null{}},
        {'D', 8, 0, d3, 1252, "00000000", Null{}},
        {'D', 8, 0, d3, 1252, std::string(8, '\0'), Null{}},
        {'D', 8, 0, d3, 1252, "20050230", Null{}},
        {'D', 8, 0, d3, 1252, "20051301", Null{}},
        {'D', 8, 0, d3, 1252, "2005031x", Null{}},
        {'D', 8, 0, d3, 1252, "00000101", Null{}},
        // logicals
        {'L', 1, 0, d3, 1252, "T", true},
        {'L', 1, 0, d3, 1252, "t", true},
        {'L', 1, 0, d3, 1252, "Y", true},
        {'L', 1, 0, d3, 1252, "y", true},
        {'L', 1, 0, d3, 1252, "F", false},
        {'L', 1, 0, d3, 1252, "f", false},
        {'L', 1, 0, d3, 1252, "N", false},
        {'L', 1, 0, d3, 1252, "n", false},
        {'L', 1, 0, d3, 1252, "?", Null{}},
        {'L', 1, 0, d3, 1252, " ", Null{}},
        {'L', 1, 0, d3, 1252, "X", Null{}},
        {'L', 1, 0, d3, 1252, bin({0}), Null{}},
        // texts
        {'C', 6, 0, d3, 1252, "Abc   ", TextValue{"Abc"}},
        {'C', 6, 0, d3, 1252, "  x   ", TextValue{"  x"}},
        {'C', 6, 0, d3, 1252, "      ", Null{}},
        {'C', 6, 0, d3, 1252, std::string(6, '\0'), Null{}},
        {'C', 6, 0, d3, 1252, bin({'a', 'b', 0, 'j', 'u', 'k'}), TextValue{"ab"}},
        {'C', 3, 0, d3, 865, bin({0x91, 0x9B, 0x86}), TextValue{"æøå"}},
        {'C', 3, 0, d3, 1252, bin({0xE6, 0xF8, 0xE5}), TextValue{"æøå"}},
        {'C', 3, 0, d3, 850, bin({0x92, 0x9D, 0x8F}), TextValue{"ÆØÅ"}},
        // binary kinds
        {'I', 4, 0, vfp, 1252, bin({0xFF, 0xFF, 0xFF, 0xFF}), -1.0},
        {'I', 4, 0, vfp, 1252, bin({0x10, 0x27, 0, 0}), 10000.0},
        {'I', 4, 0, d7, 1252, bin({0x80, 0, 0, 1}), 1.0},
        {'I', 4, 0, d7, 1252, bin({0x7F, 0xFF, 0xFF, 0xFF}), -1.0},
        {'I', 4, 0, d7, 1252, bin({0xFF, 0xFF, 0xFF, 0xFF}), 2147483647.0},
        {'+', 4, 0, d7, 1252, bin({0x80, 0, 0, 0x0B}), 11.0},
        {'I', 4, 0, d7, 1252, bin({0, 0, 0, 0}), Null{}},
        {'O', 8, 0, d7, 1252, bin({0xC0, 0x04, 0, 0, 0, 0, 0, 0}), 2.5},
        {'O', 8, 0, d7, 1252, bin({0x3F, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), -2.5},
        {'O', 8, 0, d7, 1252, std::string(8, '\0'), Null{}},
        {'B', 8, 0, vfp, 1252, bin({0, 0, 0, 0, 0, 0, 0xF4, 0x3F}), 1.25},
        {'Y', 8, 0, vfp, 1252, bin({0x99, 0xC3, 0x34, 0x06, 0, 0, 0, 0}), 10412.1241},
        {'T', 8, 0, vfp, 1252, bin({0xC7, 0x6F, 0x25, 0x00, 0x00, 0x2E, 0x93, 0x02}), DateTimeValue{38428.5}},
        {'T', 8, 0, vfp, 1252, std::string(8, '\0'), Null{}},
        {'@', 8, 0, d7, 1252, bin({0x42, 0xCC, 0xC2, 0xE3, 0xDA, 0xCB, 0, 0}), DateTimeValue{38428.5}},
        {'@', 8, 0, d7, 1252, std::string(8, '\0'), Null{}},
        // types that are not interpreted, and binary kinds of the wrong width, keep their bytes
        {'M', 10, 0, d3, 1252, "         7", RawValue{"         7"}},
        {'B', 10, 0, d3, 1252, "        12", RawValue{"        12"}},
        {'Z', 3, 0, d3, 1252, "abc", RawValue{"abc"}},
        {'I', 2, 0, vfp, 1252, "ab", RawValue{"ab"}},
    };
    for (const DecodeCase& c : cases) {
        // Guards the table itself: a row with too few bytes would make the decoder read past the
        // buffer.
        ASSERT_EQ(c.bytes.size(), c.length) << c.type << " [" << c.bytes << "]";
        OneField f(c.type, c.length, c.decimals, c.flavour, c.codePage);
        const Value got = f.decode(c.bytes);
        // Numbers are compared with a tolerance of a few units in the last place, and date-times
        // within 1e-9 days, about 0.09 ms. If the kinds differ, the last branch compares the shown
        // text, so a failure names both kinds.
        if (std::holds_alternative<double>(c.expected) && std::holds_alternative<double>(got))
            EXPECT_DOUBLE_EQ(std::get<double>(got), std::get<double>(c.expected))
                << c.type << " [" << c.bytes << "]";
        else if (std::holds_alternative<DateTimeValue>(c.expected) &&
                 std::holds_alternative<DateTimeValue>(got))
            EXPECT_NEAR(std::get<DateTimeValue>(got).value, std::get<DateTimeValue>(c.expected).value, 1e-9)
                << c.type;
        else
            EXPECT_EQ(show(got), show(c.expected)) << c.type << " [" << c.bytes << "]";
    }
}

// The rows carry no flavour or code page; they run with the defaults of `OneField`, dBase III and
// 1252.
struct EncodeCase {
    char type;
    uint32_t length;
    uint8_t decimals;
    Value value;
    std::string bytes;
};

TEST(FileCodec, EncodesRightAlignedAndPadded) {
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. Rounding follows the decimal
    // digits a user sees, so 2.675 gives 2.68 although the nearest double lies just below it. A
    // negative number that rounds to zero loses its sign, as -0.001 does. The leading zero is
    // dropped when the width demands it: 0.5 in three bytes with two decimals is ".50". A date
    // field takes the day of a date-time and drops the time.
    const std::vector<EncodeCase> cases = {
        {'N', 8, 2, 12.3, "   12.30"},
        {'N', 5, 0, 123.0, "  123"},
        {'N', 5, 0, 2.5, "    3"},
        {'N', 5, 0, -2.5, "   -3"},
        {'N', 5, 0, 0.5, "    1"},
        {'N', 5, 2, 0.125, " 0.13"},
        {'N', 5, 2, 2.675, " 2.68"},
        {'N', 5, 2, 1e-7, " 0.00"},
        {'N', 6, 2, -0.001, "  0.00"},
        {'N', 6, 2, 99.995, "100.00"},
        {'N', 3, 2, 0.5, ".50"},
        {'N', 8, 0, 12345678.0, "12345678"},
        {'N', 20, 0, 1e19, "10000000000000000000"},
        {'F', 10, 3, -1.5, "    -1.500"},
        {'N', 5, 0, Null{}, "     "},
        {'C', 6, 0, TextValue{"æøå"}, "\xE6\xF8\xE5   "},
        {'C', 3, 0, TextValue{"abc"}, "abc"},
        {'C', 3, 0, Null{}, "   "},
        {'C', 3, 0, TextValue{""}, "   "},
        {'D', 8, 0, DateValue{38428}, "20050317"},
        {'D', 8, 0, DateValue{-693593}, "00010101"},
        {'D', 8, 0, DateValue{2958465}, "99991231"},
        {'D', 8, 0, DateTimeValue{38428.75}, "20050317"},
        {'D', 8, 0, Null{}, "        "},
        {'L', 1, 0, true, "T"},
        {'L', 1, 0, false, "F"},
        {'L', 1, 0, Null{}, " "},
        {'M', 10, 0, RawValue{"        12"}, "        12"},
    };
    for (const EncodeCase& c : cases) {
        OneField f(c.type, c.length, c.decimals);
        EXPECT_EQ(f.encode(c.value), c.bytes) << c.type << " " << show(c.value);
    }
}

// Checks that encoder and decoder agree, without fixing the bytes; the byte forms are pinned by
// the tables of the other tests.
TEST(FileCodec, BinaryKindsRoundTrip) {
    struct Case {
        char type;
        Flavour flavour;
        Value value;
    };
    // 'I' appears under both flavours because the two store integers differently. The 0.0 for 'O'
    // matters because eight zero bytes mean null there, so a real zero must be written as
    // something else.
    const std::vector<Case> cases = {
        {'I', Flavour::VisualFoxPro, -7.0},
        {'I', Flavour::DBase7, -7.0},
        {'+', Flavour::DBase7, 42.0},
        {'O', Flavour::DBase7, -199.99},
        {'O', Flavour::DBase7, 0.0},
        {'B', Flavour::VisualFoxPro, 3.5e-3},
        {'Y', Flavour::VisualFoxPro, 12.5},
        {'T', Flavour::VisualFoxPro, DateTimeValue{38428.25}},
        {'@', Flavour::DBase7, DateTimeValue{-36521.5}},
    };
    for (const Case& c : cases) {
        // The width is 4 bytes for the integer kinds and 8 for the others; a binary kind of
        // another width would be treated as raw bytes.
        OneField f(c.type, c.type == 'I' || c.type == '+' ? 4 : 8, 0, c.flavour);
        const std::string bytes = f.encode(c.value);
        EXPECT_EQ(show(f.decode(bytes)), show(c.value)) << c.type;
    }
}

TEST(FileCodec, NumbersReadBackAsWritten) {
    OneField f('N', 12, 3);
    // 12345678.123 fills all twelve bytes, and 3.14159 has more decimals than the field can keep.
    for (double v : {0.0, 1.0, -1.0, 0.001, 12345678.123, -999.999, 85.5, 1234.4, 3.14159}) {
        const Value back = f.decode(f.encode(v));
        ASSERT_TRUE(std::holds_alternative<double>(back)) << v;
        // The field holds three decimals, so the expected value is rounded the same way: 3.14159
        // becomes 3142 / 1000, or 3.142.
        EXPECT_DOUBLE_EQ(std::get<double>(back), std::round(v * 1000) / 1000) << v;
    }
}

// `message` is compared in full, so a change of wording in the codec has to be made here as well.
struct RefusalCase {
    char type;
    uint32_t length;
    uint8_t decimals;
    int codePage;
    Value value;
    std::string message;
};

TEST(FileCodec, RefusesWhatDoesNotFitAndNamesTheField) {
    // Numbers are rounded before the width is checked: 999.995 becomes 1000.00, which takes seven
    // bytes where the field has six, and the message quotes the rounded value with a decimal
    // comma. Text length is counted in characters, not UTF-8 bytes: "Tromsø kommune" is 14
    // characters but 15 bytes.
    const std::vector<RefusalCase> cases = {
        {'C', 30, 0, 865, TextValue{"Fisk € AS"}, "Tegnet «€» kan ikke lagres i feltet FELT (tegnsett 865)."},
        {'C', 5, 0, 1252, TextValue{"Tromsø kommune"},
         "Teksten er for lang for feltet FELT: 14 tegn, feltet har plass til 5."},
        {'N', 5, 0, 1252, 123456.0, "Tallet 123456 får ikke plass i feltet FELT (bredde 5, 0 desimaler)."},
        {'N', 6, 2, 1252, 999.995, "Tallet 1000,00 får ikke plass i feltet FELT (bredde 6, 2 desimaler)."},
        {'N', 10, 2, 1252, 12345678.9,
         "Tallet 12345678,90 får ikke plass i feltet FELT (bredde 10, 2 desimaler)."},
        {'N', 8, 1, 1252, 12345678.9,
         "Tallet 12345678,9 får ikke plass i feltet FELT (bredde 8, 1 desimal)."},
        // A damaged decimals byte.
        {'N', 8, 200, 1252, 1.0,
         "Feltet FELT kan ikke ta tall: tabellhodet gir det 200 desimaler, men bredden er bare 8."},
        {'N', 1, 1, 1252, 5.0,
         "Feltet FELT kan ikke ta tall: tabellhodet gir det 1 desimal, men bredden er bare 1."},
        {'N', 5, 0, 1252, -99999.0, "Tallet -99999 får ikke plass i feltet FELT (bredde 5, 0 desimaler)."},
        {'N', 5, 0, 1252, std::nan(""),
         "Verdien kan ikke lagres i feltet FELT: den er ikke et endelig tall."},
        {'N', 5, 0, 1252, TextValue{"12"}, "Feltet FELT (type N) kan ikke ta imot en tekst."},
        {'C', 5, 0, 1252, 12.0, "Feltet FELT (type C) kan ikke ta imot et tall."},
        {'D', 8, 0, 1252, true, "Feltet FELT (type D) kan ikke ta imot en logisk verdi."},
        {'L', 1, 0, 1252, DateValue{1}, "Feltet FELT (type L) kan ikke ta imot en dato."},
        {'D', 8, 0, 1252, DateValue{3000000},
         "Datoen kan ikke lagres i feltet FELT: året 10113 er utenfor 1–9999."},
        {'M', 10, 0, 1252, RawValue{"12"},
         "Feltet FELT (type M) kan ikke ta imot rå byte av en annen lengde enn feltets."},
    };
    for (const RefusalCase& c : cases) {
        OneField f(c.type, c.length, c.decimals, Flavour::DBase3, c.codePage);
        try {
            f.encode(c.value);
            // Reached when the encoder accepts the value; without it such a row would fail only on
            // the bytes below, and less clearly.
            ADD_FAILURE() << "no refusal for " << show(c.value);
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // The encoder must finish its checks before it writes, or a refused edit would leave half
        // a value in the caller's record.
        EXPECT_EQ(f.record.substr(1), std::string(c.length, '#'))
            << "a refused value must leave the bytes alone";
    }
}

// Visual FoxPro keeps nulls and the lengths of varchar values in the record's _NullFlags bits.
struct FoxRecord {
    // The record is 12 bytes: deletion flag at 0, ANTALL at 1 to 4, NAVN at 5 to 10 and the flags
    // byte at 11.
    HeaderInfo h;
    std::string rec;
    FoxRecord() {
        h.flavour = Flavour::VisualFoxPro;
        // Places each field after the previous one and keeps `recordLength` up to date; -1 means
        // the field has no such bit.
        auto add = [&](const char* name, char type, uint32_t length, int varBit, int nullBit) {
            FieldDef f;
            f.name = name;
            f.type = type;
            f.length = length;
            // A record length of 0 marks the first field, which starts at 1 to leave room for the
            // deletion flag.
            f.offset = h.recordLength == 0 ? 1 : h.recordLength;
            f.varLengthBit = varBit;
            f.nullBit = nullBit;
            h.recordLength = f.offset + length;
            h.fields.push_back(f);
        };
        add("ANTALL", 'I', 4, -1, 0);
        // Bit 1 says that NAVN is shorter than its field and bit 2 that it is null; bit 0 belongs
        // to ANTALL.
        add("NAVN", 'V', 6, 1, 2);
        add("_NullFlags", '0', 1, -1, -1);
        // Written by hand as 1 + 4 + 6; it must follow if the widths above change, as must the
        // index in `flags()`.
        h.nullFlagsOffset = 11;
        h.nullFlagsLength = 1;
        rec.assign(h.recordLength, '\0');
        rec[0] = ' ';
    }
    uint8_t* data() { return reinterpret_cast<uint8_t*>(rec.data()); }
    Value get(size_t i) { return decodeField(h, h.fields[i], data()); }
    void set(size_t i, const Value& v) { encodeField(h, h.fields[i], v, data()); }
    uint8_t flags() const { return static_cast<uint8_t>(rec[11]); }
};

// The steps build on each other: the record is shared, and the flags left by one step are part of
// what the next one expects.
TEST(FileCodec, FoxProNullFlagsAndVarcharLengths) {
    FoxRecord r;
    EXPECT_EQ(show(r.get(0)), "double 0.000000") << "zero bytes with the null bit clear are the number 0";
    r.rec[11] = 0x01;
    EXPECT_EQ(show(r.get(0)), "Null");
    // The explicit count of 4 keeps the zero bytes of the literal.
    r.rec.replace(1, 4, "\x05\0\0\0", 4);
    EXPECT_EQ(show(r.get(0)), show(5.0)) << "a null bit over a value is a writer's space fill, not a null";
    r.set(0, 42.0);
    EXPECT_EQ(r.flags(), 0x00);
    EXPECT_EQ(show(r.get(0)), show(42.0));
    // Leaves ANTALL null on purpose, so the NAVN steps below can show that bit 0 survives their
    // writes.
    r.set(0, Null{});
    EXPECT_EQ(r.flags(), 0x01);

    r.set(1, TextValue{"qwe"});
    // A text shorter than the field keeps its length in the field's last byte, here 3.
    EXPECT_EQ(r.rec.substr(5, 6), std::string("qwe\0\0\x03", 6));
    EXPECT_EQ(r.flags(), 0x03) << "length bit set, null bit clear, ANTALL still null";
    EXPECT_EQ(show(r.get(1)), "text 'qwe'");
    r.set(1, TextValue{"seksti"});
    // Six characters fill the field and leave no byte for a length, so the length bit is cleared
    // and the full width counts as text.
    EXPECT_EQ(r.rec.substr(5, 6), "seksti");
    EXPECT_EQ(r.flags(), 0x01);
    EXPECT_EQ(show(r.get(1)), "text 'seksti'");
    r.set(1, Null{});
    // 0x05 is bit 0 for ANTALL and bit 2 for NAVN; the length bit stays clear for a null.
    EXPECT_EQ(r.flags(), 0x05);
    EXPECT_EQ(show(r.get(1)), "Null");
    EXPECT_THROW(r.set(1, TextValue{"syvende"}), EDatabaseError);
}

}  // namespace

namespace {

// The edges that are right today and would break quietly: empty binary fields are zero bytes (spaces would
// read back as 538976288), currency rounds to the nearest 1/10000, a narrow field keeps the sign of a
// negative fraction, and a time in the last half millisecond of a day is the next day's midnight.
TEST(FileCodec, EdgesOfTheBinaryKindsAndNarrowNumbers) {
    // `bytes` pins what is stored and `readBack` what `show` gives after decoding; the two are
    // separate because some values do not come back as they went in.
    struct Case {
        const char* what;
        char type;
        uint32_t length;
        uint8_t decimals;
        Flavour flavour;
        Value value;
        std::string bytes;
        std::string readBack;
    };
    const std::string zero4(4, '\0'), zero8(8, '\0');
    // 0.4 ms before midnight, so rounding to whole milliseconds gives 86400000, a full day, which
    // has to carry into the date.
    const double lastHalfMs = 38428 + (86400000 - 0.4) / 86400000;
    // An empty FoxPro number reads back as 0, since zero bytes are a valid number there and these
    // fields have no null bit, while dBase 7 reads the same bytes as null. Currency is scaled by
    // 10000 and rounded: 2.00004 gives 20000 (20 4E) and 2.00006 gives 20001 (21 4E). In the last
    // row the day number ends in C8, one above the C7 that stands for day 38428, and the time is
    // zero.
    const std::vector<Case> cases = {
        {"empty integer, FoxPro", 'I', 4, 0, Flavour::VisualFoxPro, Null{}, zero4, "double 0.000000"},
        {"empty integer, dBase 7", 'I', 4, 0, Flavour::DBase7, Null{}, zero4, "Null"},
        {"empty autoincrement", '+', 4, 0, Flavour::DBase7, Null{}, zero4, "Null"},
        {"empty double, FoxPro", 'B', 8, 0, Flavour::VisualFoxPro, Null{}, zero8, "double 0.000000"},
        {"empty double, dBase 7", 'O', 8, 0, Flavour::DBase7, Null{}, zero8, "Null"},
        {"empty currency", 'Y', 8, 0, Flavour::VisualFoxPro, Null{}, zero8, "double 0.000000"},
        {"empty date-time", 'T', 8, 0, Flavour::VisualFoxPro, Null{}, zero8, "Null"},
        {"currency rounds down", 'Y', 8, 0, Flavour::VisualFoxPro, 2.00004,
         std::string("\x20\x4E\0\0\0\0\0\0", 8), "double 2.000000"},
        {"currency rounds up", 'Y', 8, 0, Flavour::VisualFoxPro, 2.00006,
         std::string("\x21\x4E\0\0\0\0\0\0", 8), show(2.0001)},
        {"negative currency", 'Y', 8, 0, Flavour::VisualFoxPro, -2.00006, "\xDF\xB1\xFF\xFF\xFF\xFF\xFF\xFF",
         show(-2.0001)},
        {"negative fraction, width 3", 'N', 3, 1, Flavour::DBase3, -0.5, "-.5", show(-0.5)},
        {"negative fraction, width 4", 'N', 4, 2, Flavour::DBase3, -0.25, "-.25", show(-0.25)},
        {"last half millisecond", 'T', 8, 0, Flavour::VisualFoxPro, DateTimeValue{lastHalfMs},
         std::string("\xC8\x6F\x25\0\0\0\0\0", 8), "datetime 38429.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneField f(c.type, c.length, c.decimals, c.flavour);
        const std::string bytes = f.encode(c.value);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(show(f.decode(bytes)), c.readBack);
    }
}

// A _NullFlags field with room for eight bits and nine nullable fields: the ninth has no bit, and neither
// reading nor writing touches a byte past the flags.
TEST(FileCodec, NullFlagsTooShortForTheNullableFields) {
    std::vector<uint8_t> image(32, 0);
    image[0] = 0x30;
    const int fields = 10;
    // Deletion flag, nine fields of two bytes and one flags byte: 20 bytes.
    const uint32_t recordLength = 1 + 9 * 2 + 1;
    // 32 + 320 + 1 + 263 = 616, or 0x0268, stored below with the low byte first as 68 02.
    const uint32_t headerLength = 32 + 32 * fields + 1 + 263;
    image[8] = static_cast<uint8_t>(headerLength), image[9] = static_cast<uint8_t>(headerLength >> 8);
    image[10] = static_cast<uint8_t>(recordLength);
    for (int i = 0; i < fields; ++i) {
        std::vector<uint8_t> d(32, 0);
        const std::string name = i < 9 ? "N" + std::to_string(i) : "_NullFlags";
        std::copy(name.begin(), name.end(), d.begin());
        d[11] = i < 9 ? 'N' : '0';
        // The descriptor holds the field's offset in the record: 1, 3 and so on up to 17 for N8,
        // then 19 for the flags.
        d[12] = static_cast<uint8_t>(i < 9 ? 1 + 2 * i : 19);
        d[16] = i < 9 ? 2 : 1;
        // 0x02 marks a nullable field; 0x05 marks the flags field as a hidden system field with
        // binary content.
        d[18] = i < 9 ? 0x02 : 0x05;
        image.insert(image.end(), d.begin(), d.end());
    }
    image.push_back(0x0D);
    image.resize(headerLength, 0);
    const HeaderInfo h = parseHeader(image, image.size(), "NULLS.DBF");
    ASSERT_EQ(h.nullFlagsLength, 1u);
    ASSERT_GE(h.fields.size(), 9u);
    EXPECT_EQ(h.fields[7].nullBit, 7);
    // N8 would need bit 8, which lies in a second flags byte that this record does not have, so
    // the parser must give it no bit.
    EXPECT_EQ(h.fields[8].nullBit, -1);

    std::vector<uint8_t> rec(recordLength + 8, 0xAA);  // guard bytes after the record
    std::fill(rec.begin(), rec.begin() + recordLength, ' ');
    // The space fill above would leave 0x20 here, which is the null bit of N5.
    rec[h.nullFlagsOffset] = 0;
    for (size_t i = 0; i < 9; ++i) encodeField(h, h.fields[i], Null{}, rec.data());
    // N0 to N7 have set their eight bits; N8 can show its null only through blank bytes in the
    // field.
    EXPECT_EQ(rec[h.nullFlagsOffset], 0xFF);
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(show(decodeField(h, h.fields[i], rec.data())), "Null") << i;
    // With no bit to clear, the value in the field's own bytes has to be enough.
    encodeField(h, h.fields[8], 12.0, rec.data());
    EXPECT_EQ(show(decodeField(h, h.fields[8], rec.data())), show(12.0));
    // The flags are the record's last byte, so a write for a ninth bit would land in the first
    // guard byte and change its 0xAA.
    EXPECT_EQ(std::vector<uint8_t>(rec.begin() + recordLength, rec.end()), std::vector<uint8_t>(8, 0xAA));
}

}  // namespace
