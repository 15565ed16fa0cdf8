// Filter expressions compiled against a small table and tested on its records, including the forms other
// programs write numbers, dates and logicals in.
#include "platform/db/filter_expr.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "platform/db/dbffile.h"
#include "platform/rtl/datetime.h"
#include "support/tempdir.h"

namespace {

// One record as raw field bytes. Each string must be as long as its field, padding included,
// because SetUp copies fixed byte counts and does not look at the string's length.
struct Rec {
    const char* mor;
    const char* far;
    const char* levert;
    const char* dato;
    char vraket;
    const char* tid;
};

// Raw bytes as other programs leave them; the fields are MOR N6, FAR N6, LEVERT N10.2, DATO D, ALTVRAKET L,
// TID C5.
const std::vector<Rec> kRecords = {
    /* 1 */ {"   123", "     7", "     15.00", "20011217", 'T', "08:30"},
    /* 2 */ {" 12345", "     8", "      5.00", "20011213", 'F', "9:00 "},
    /* 3 */ {"123456", "     7", "     10.00", "20011215", ' ', "     "},
    /* 4 */ {"      ", "      ", "          ", "        ", '?', "\xd8    "},
    /* 5 */ {"  +123", "     9", "     10,50", "20020101", 't', "a'b  "},
    /* 6 */ {"12a   ", "     7", "**********", "20011332", 'y', "08:30"},
    /* 7 */ {"   124", "     7", "     10.01", "20011230", 'n', "10:00"},
    /* 8 */ {"     1", "     1", "          ", "20010229", ' ', "     "},
    /* 9 */ {"     1", "     1", "          ", "20000229", ' ', "     "},
};

// Gives each test a table with no records in it, used for its field definitions, blank record and
// decoder. The sample records live only in memory, and filters are run directly on their bytes.
class FilterExprTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Fixes today at noon on 17 December 2001, since the meaning of a two-digit year depends
        // on the current date: the cases need "17.12.01" to be 2001 whenever they are run.
        rtl::SetClockForTesting(rtl::EncodeDate(2001, 12, 17) + 0.5);
        path_ = dir_ / "F.DBF";
        // Byte 0 of a record is the deletion flag, so the fields start at 1, 7, 13, 23, 31, 32 and
        // 37. The copies below use these offsets; a changed width or order here must be carried
        // over to them. MEMO is there for the refusal of type M.
        db::DbfFile::create(path_, 0x03,
                            {{"MOR", 'N', 6, 0},
                             {"FAR", 'N', 6, 0},
                             {"LEVERT", 'N', 10, 2},
                             {"DATO", 'D', 8, 0},
                             {"ALTVRAKET", 'L', 1, 0},
                             {"TID", 'C', 5, 0},
                             {"MEMO", 'M', 10, 0}});
        file_ = db::DbfFile::open(path_, db::OpenMode::Shared);
        for (const Rec& r : kRecords) {
            // Starting from a blank record leaves the flag and MEMO, which kRecords does not
            // supply, with valid contents.
            std::vector<uint8_t> rec = file_->blankRecord();
            std::memcpy(&rec[1], r.mor, 6);
            std::memcpy(&rec[7], r.far, 6);
            std::memcpy(&rec[13], r.levert, 10);
            std::memcpy(&rec[23], r.dato, 8);
            rec[31] = static_cast<uint8_t>(r.vraket);
            std::memcpy(&rec[32], r.tid, 5);
            records_.push_back(rec);
        }
    }
    // Drops the fixed clock, including one set inside a test, so that it does not leak into tests
    // that run later in the same process.
    void TearDown() override { rtl::SetClockForTesting(std::nullopt); }

    // Record numbers (1-based) that pass.
    std::vector<int> passing(const std::string& expr) {
        // Compiled once and then applied to every record. A refused expression throws out of this
        // helper and fails the test that called it.
        const auto e = db::FilterExpr::compile(expr, file_->info());
        std::vector<int> out;
        for (size_t i = 0; i < records_.size(); ++i)
            if (e->matches(records_[i].data())) out.push_back(static_cast<int>(i + 1));
        return out;
    }
    // Returns the message of the refusal and leaves its kind in refusalKind_. An accepted
    // expression gives "(godtatt)" and does not touch refusalKind_, so a caller that checks the
    // kind in a loop must reset it first.
    std::string refusal(const std::string& expr) {
        try {
            db::FilterExpr::compile(expr, file_->info());
        } catch (const db::EDatabaseError& e) {
            refusalKind_ = e.kind();
            return e.what();
        }
        return "(godtatt)";
    }

    // Declared before file_ and so destroyed after it: the table is closed before its directory
    // object goes.
    testsupport::TempDir dir_;
    std::filesystem::path path_;
    std::unique_ptr<db::DbfFile> file_;
    std::vector<std::vector<uint8_t>> records_;
    db::ErrorKind refusalKind_ = db::ErrorKind::Other;
};

// Pins down which records pass, and above all how unreadable values behave. Records 4 and 6 have
// no usable MOR, so both MOR=123 and MOR<>123 leave them out, while NOT MOR=123 lets them in
// because it turns the finished result around. Blank text follows the same rule: records 3, 8 and
// 9 are missing from TID<>'08:30'.
TEST_F(FilterExprTest, SelectsTheRecordsTheConditionHolds) {
    struct Case {
        std::string expr;
        std::vector<int> expected;
    };
    // Two cases worth tracing: in MOR=12345 OR MOR=123 AND FAR=7, record 2 passes on the left side
    // alone and record 5 fails because its FAR is 9; with parentheses record 2 drops out too, its
    // FAR being 8. TID>'9' includes record 4 only if bytes compare as unsigned, since its first
    // byte is 0xD8.
    const std::vector<Case> cases = {
        // Numbers: compared as numbers, whole text of the constant, sign and comma forms of other writers.
        {"MOR=123", {1, 5}},
        {"mor = 123", {1, 5}},
        {"123=MOR", {1, 5}},
        {"MOR=12345", {2}},
        {"MOR=123456", {3}},
        {"MOR=123,0", {1, 5}},
        {"MOR<>123", {2, 3, 7, 8, 9}},  // empty and unreadable MOR satisfy no comparison
        {"NOT MOR=123", {2, 3, 4, 6, 7, 8, 9}},
        {"MOR<-5", {}},
        {"LEVERT>10", {1, 5, 7}},
        {"10<LEVERT", {1, 5, 7}},
        {"LEVERT>=10", {1, 3, 5, 7}},
        {"LEVERT=10,5", {5}},
        {"LEVERT=10.50", {5}},
        {"LEVERT<=5", {2}},
        // Logicals in every spelling of the constant and of the stored byte.
        {"ALTVRAKET=True", {1, 5, 6}},
        {"ALTVRAKET=.T.", {1, 5, 6}},
        {"true=altvraket", {1, 5, 6}},
        {"ALTVRAKET=False", {2, 7}},
        {"ALTVRAKET<>True", {2, 7}},
        // Dates as calendar dates; an empty or impossible date satisfies nothing.
        {"DATO=17.12.01", {1}},
        {"DATO=17.12.2001", {1}},
        {"DATO=1.1.02", {5}},
        {"DATO>=13.12.01 AND DATO<=15.12.01", {2, 3}},
        {"DATO>=30.12.01 AND DATO<=01.01.02", {5, 7}},
        {"DATO<01.01.2002", {1, 2, 3, 7, 9}},
        {"DATO>=01.02.00 AND DATO<=01.03.01", {9}},  // 29.02.2001 is no date
        {"DATO<>17.12.01", {2, 3, 5, 7, 9}},
        // Text: trailing spaces do not count, bytes in the table's code page, doubled quotes.
        {"TID='08:30'", {1, 6}},
        {"TID=\"9:00\"", {2}},
        {"TID='9:00   '", {2}},
        {"TID>'9'", {2, 4, 5}},
        {"TID='a''b'", {5}},
        {"TID='Ø'", {4}},
        {"TID<>'08:30'", {2, 4, 5, 7}},
        // AND binds tighter than OR; NOT tighter than AND; parentheses.
        {"MOR=12345 OR MOR=123 AND FAR=7", {1, 2}},
        {"(MOR=12345 OR MOR=123) AND FAR=7", {1}},
        {"NOT FAR=7 AND MOR>0", {2, 5, 8, 9}},
        {"NOT (FAR=7 AND MOR>0)", {2, 4, 5, 6, 8, 9}},
        {"MOR=123 and far=7 or LEVERT=5", {1, 2}},
        {"((MOR=123))", {1, 5}},
    };
    for (const Case& c : cases) EXPECT_EQ(passing(c.expr), c.expected) << c.expr;
}

TEST_F(FilterExprTest, NumbersReadAsTheDecoderReadsThem) {
    // For every form a number field may hold, "= the decoded value" holds exactly when the decoder reads a
    // number, and no comparison holds when it reads none.
    const std::vector<std::string> forms = {"   123",
                                            "  +123",
                                            "-12.50",
                                            " 1,5  ",
                                            "1.5e2 ",
                                            "  ****",
                                            "   .5 ",
                                            "  5.  ",
                                            "1,0.5 ",
                                            std::string("\0\0\0"
                                                        "012",
                                                        6),
                                            "12a   ",
                                            "      ",
                                            "999999",
                                            "0.1   ",
                                            "-0    "};
    // The forms are all six bytes long, the width of MOR. The one with NULs is built with an
    // explicit length, as a plain literal would end at the first NUL.
    for (const std::string& form : forms) {
        std::vector<uint8_t> rec = file_->blankRecord();
        std::memcpy(&rec[1], form.data(), 6);
        const db::Value v = file_->decode(0, rec.data());
        if (const double* d = std::get_if<double>(&v)) {
            char buf[64];
            // to_chars without a format writes the shortest text that reads back as the same
            // double, so -12.5 becomes "-12.5" and the equality below can be demanded exactly,
            // without a tolerance.
            const auto end = std::to_chars(buf, buf + sizeof buf, *d).ptr;
            const std::string constant(buf, end);
            EXPECT_TRUE(db::FilterExpr::compile("MOR=" + constant, file_->info())->matches(rec.data()))
                << "«" << form << "» = " << constant;
            EXPECT_FALSE(db::FilterExpr::compile("MOR<>" + constant, file_->info())->matches(rec.data()))
                << "«" << form << "»";
        } else {
            // Any number at all would satisfy either MOR=0 or MOR<>0, so a field wrongly read as
            // some number cannot slip through these.
            for (const char* e : {"MOR=0", "MOR<>0", "MOR<0", "MOR>=0"})
                EXPECT_FALSE(db::FilterExpr::compile(e, file_->info())->matches(rec.data()))
                    << "«" << form << "» " << e;
        }
    }
}

// Past 15 digits a number no longer fits the exact path: it is read as the decoder reads it.
TEST(FilterExprLong, NumbersOfManyDigitsReadAsTheDecoderReadsThem) {
    testsupport::TempDir dir;
    const auto path = dir / "L.DBF";
    db::DbfFile::create(path, 0x03, {{"TALL", 'N', 20, 0}});
    auto file = db::DbfFile::open(path, db::OpenMode::Shared);
    // Each form fills the 20 bytes of the field. Several cannot be held exactly by a double, such
    // as 9007199254740993, which is 2^53 + 1, so filter and decoder must also round alike.
    for (const std::string form : {"    1234567890123456", "   12345678901234567", "99999999999999999999",
                                   "18446744073709551617", "0.123456789012345678", "-9007199254740993.00"}) {
        std::vector<uint8_t> rec = file->blankRecord();
        std::memcpy(&rec[1], form.data(), 20);
        // Throws, and so fails the test, if the decoder does not read the form as a number.
        const double d = std::get<double>(file->decode(0, rec.data()));
        char buf[64];
        // The fixed format keeps exponents out of the constant: the double nearest to
        // 99999999999999999999 is written as 1 followed by twenty zeros, not as 1e+20.
        const std::string constant(buf,
                                   std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed).ptr);
        EXPECT_TRUE(db::FilterExpr::compile("TALL=" + constant, file->info())->matches(rec.data()))
            << "«" << form << "» = " << constant;
    }
}

TEST_F(FilterExprTest, RefusalsQuoteTheExpressionAndPointAtThePlace) {
    struct Case {
        // The fragments must all occur in the message. Places count from 1: in the case with two
        // dates, 31.04.01 begins at character 26. An unknown field is the one case here with a
        // kind other than InvalidValue.
        std::string expr;
        std::vector<std::string> fragments;
        db::ErrorKind kind = db::ErrorKind::InvalidValue;
    };
    const std::vector<Case> cases = {
        {"MOR=", {"det mangler en verdi", "på slutten"}},
        {"XYZ=5", {"feltet «XYZ» finnes ikke", "ved tegn 1: «XYZ=5»"}, db::ErrorKind::NotFound},
        {"MOR='abc'", {"«MOR» holder et tall, ikke en tekst", "ved tegn 5"}},
        {"DATO=5", {"holder en dato, ikke et tall"}},
        {"ALTVRAKET=1", {"holder True eller False, ikke et tall"}},
        {"TID=17.12.01", {"holder en tekst, ikke en dato"}},
        {"MEMO='x'", {"(type M) kan ikke brukes"}},
        {"MOR=5 AND", {"på slutten"}},
        {"(MOR=5", {"ventet «)»", "på slutten"}},
        {"MOR=5)", {"«)» uten «(»", "ved tegn 6"}},
        {"MOR 5", {"ventet en sammenligning", "ved tegn 5: «5»"}},
        {"MOR=5 FAR=3", {"ventet AND, OR", "ved tegn 7"}},
        {"DATO=31.02.01", {"datoen «31.02.01» finnes ikke"}},
        {"DATO>=01.04.01 AND DATO<=31.04.01", {"datoen «31.04.01» finnes ikke", "ved tegn 26"}},
        {"DATO=1.2.001", {"dd.mm.åå"}},
        {"TID='abc", {"avsluttende"}},
        {"MOR=FAR", {"ikke med et felt"}},
        {"5=5", {"en av de to sidene"}},
        {"MOR=5 # 3", {"tegnet «#»"}},
        {"MOR=- 5", {"fortegn"}},
        {"", {"tomt"}},
        {"   ", {"tomt"}},
        {std::string(150, '(') + "MOR=1" + std::string(150, ')'), {"for mange nivåer"}},
    };
    for (const Case& c : cases) {
        // No case expects Other, so an expression that is accepted, or a kind left from the
        // previous case, cannot pass the check below.
        refusalKind_ = db::ErrorKind::Other;
        const std::string msg = refusal(c.expr);
        // The whole expression must be quoted here, even the longest one with its 305 characters;
        // the next test covers those that are shortened.
        EXPECT_NE(msg.find("Filteret «" + c.expr + "»"), std::string::npos) << msg;
        EXPECT_EQ(refusalKind_, c.kind) << c.expr;
        for (const std::string& f : c.fragments)
            EXPECT_NE(msg.find(f), std::string::npos) << c.expr << ": " << msg;
    }
}

// A message must stay short however long the filter is, and must show the part where it went
// wrong.
TEST_F(FilterExprTest, ALongExpressionIsQuotedAroundThePlaceWithControlCharactersWrittenOut) {
    std::string and_;
    for (int i = 0; i < 80000; ++i) and_ += "MOR=1 AND ";  // 800 KB
    struct Case {
        std::string expr;
        std::string quote;  // what stands between the quotation marks
        std::string place;
    };
    // The quote holds up to 30 characters on each side of the place, with an ellipsis where text
    // is left out. In the second case the place is at offset 800000, reported as 800001: three
    // times "MOR=1 AND " stand before it, and "XYZ=5 AND " plus two more after. In the last case
    // the place counts the characters of the expression itself, so # is number 8 although the tab
    // and newline before it are written out as two characters each.
    const std::vector<Case> cases = {
        {and_ + "MOR=", "…" + (and_ + "MOR=").substr(and_.size() + 4 - 30), "på slutten"},
        {and_ + "XYZ=5 AND " + and_, "…" + and_.substr(and_.size() - 30) + "XYZ=5 AND MOR=1 AND MOR=1 AND …",
         "ved tegn 800001: «XYZ=5 AND MO…»"},
        {"XYZ=5 " + and_, "XYZ=5 MOR=1 AND MOR=1 AND MOR=…", "ved tegn 1"},
        {"MOR=5\n\t#\x01", "MOR=5\\n\\t#\\x01", "ved tegn 8: «#\\x01»"},
    };
    for (const Case& c : cases) {
        const std::string msg = refusal(c.expr);
        // Cut off so that a message that was not shortened does not put 800 KB into the test log.
        SCOPED_TRACE(msg.substr(0, 300));
        EXPECT_LT(msg.size(), 300u);
        // rfind from position 0 can match only at the start, so this is a test for a prefix that
        // does not search the rest.
        EXPECT_EQ(msg.rfind("Filteret «" + c.quote + "» kan ikke brukes: ", 0), 0u);
        EXPECT_NE(msg.find("(" + c.place), std::string::npos);
        // The cast matters where char is signed: the bytes of «, » and … would be negative there
        // and be counted as control characters.
        EXPECT_EQ(
            std::count_if(msg.begin(), msg.end(), [](char ch) { return static_cast<uint8_t>(ch) < 0x20; }),
            0);
    }
}

// The letters take two bytes each in UTF-8. A name read byte by byte would break off at the first
// of them and be reported as a stray character instead of an unknown field.
TEST_F(FilterExprTest, AFieldNameWithNorwegianLettersIsNamedWhole) {
    EXPECT_NE(refusal("MØR=5").find("feltet «MØR» finnes ikke i tabellen"), std::string::npos)
        << refusal("MØR=5");
    // Holds the kind from the MØR refusal above, so it must be checked before another refusal is
    // asked for.
    EXPECT_EQ(refusalKind_, db::ErrorKind::NotFound);
    EXPECT_NE(refusal("ÅR2=5").find("feltet «ÅR2» finnes ikke i tabellen"), std::string::npos)
        << refusal("ÅR2=5");
    // A sign that is no letter stays a character out of place.
    EXPECT_NE(refusal("MOR=5 × 3").find("tegnet «×» hører ikke hjemme her"), std::string::npos)
        << refusal("MOR=5 × 3");
}

// Of the years ending in the two digits, the one closest to the current year is taken. Seen from
// 2026, 75 is 2075, 49 years ahead, rather than 1975, 51 years back; seen from 2061, 10 is 2110
// for the same reason. A year written with four digits is taken as it stands, so 1901 is not moved
// to 2001.
TEST_F(FilterExprTest, TwoDigitYearIsTheNearestYearEndingInThem) {
    struct Case {
        rtl::TDateTime today;
        std::string date;
        int year;
    };
    const std::vector<Case> cases = {
        {rtl::EncodeDate(2002, 1, 3), "30.12.01", 2001},
        {rtl::EncodeDate(2026, 6, 15), "17.12.01", 2001},
        {rtl::EncodeDate(2026, 6, 15), "01.01.76", 1976},  // 1976 and 2076 equally near: the earlier
        {rtl::EncodeDate(2026, 6, 15), "01.01.75", 2075},
        {rtl::EncodeDate(1999, 12, 31), "01.01.01", 2001},
        {rtl::EncodeDate(1999, 12, 31), "01.01.97", 1997},
        {rtl::EncodeDate(2001, 12, 17), "01.01.1901", 1901},
        {rtl::EncodeDate(2051, 1, 1), "01.01.10", 2010},
        {rtl::EncodeDate(2060, 6, 15), "01.01.10", 2010},  // 2010 and 2110 equally near: the earlier
        {rtl::EncodeDate(2061, 6, 15), "01.01.10", 2110},
        {rtl::EncodeDate(2099, 6, 15), "01.01.10", 2110},
    };
    for (const Case& c : cases) {
        // Replaces the date from SetUp and has to come before the compilation, where the constant
        // is read.
        rtl::SetClockForTesting(c.today);
        // The year is read from the key of the equality test, so no record with the date in
        // question is needed.
        const auto test = db::FilterExpr::compile("DATO=" + c.date, file_->info())->equalityTest();
        ASSERT_TRUE(test) << c.date;
        const auto* key = std::get_if<db::DateValue>(&test->key);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(rtl::DecodeDate(key->days).year, c.year) << c.date;
    }
}

// An equality can narrow a search only if every matching record must satisfy it. That holds for a
// part joined by AND, at any depth of parentheses, but under OR or NOT a record may match without
// having the key.
TEST_F(FilterExprTest, EqualityTestForAnIndexIsFoundOnlyOutsideOrAndNot) {
    struct Case {
        std::string expr;
        // Position in the list of fields given to create: MOR is 0, FAR 1, DATO 3, ALTVRAKET 4 and
        // TID 5.
        int field;  // -1: none
        db::Value key;
    };
    // Comparisons other than = are passed over, so DATO>=13.12.01 AND FAR=7 gives FAR. Of two
    // equalities the first is chosen: MOR=1 AND FAR=2 gives MOR. A text key comes in UTF-8 without
    // its trailing spaces, 'Ø ' as "Ø".
    const std::vector<Case> cases = {
        {"MOR=123", 0, 123.0},
        {"123=MOR", 0, 123.0},
        {"DATO>=13.12.01 AND FAR=7", 1, 7.0},
        {"MOR=1 AND FAR=2", 0, 1.0},
        {"(LEVERT>1 AND (TID='Ø ' AND MOR>0))", 5, db::TextValue{"Ø"}},
        {"DATO=17.12.01", 3, db::DateValue{static_cast<int32_t>(rtl::EncodeDate(2001, 12, 17))}},
        {"ALTVRAKET=True", 4, true},
        {"MOR>=123", -1, db::Null{}},
        {"MOR<>123", -1, db::Null{}},
        {"MOR=1 OR FAR=2", -1, db::Null{}},
        {"NOT MOR=1", -1, db::Null{}},
        {"NOT (MOR=1 AND FAR=2)", -1, db::Null{}},
    };
    for (const Case& c : cases) {
        const auto test = db::FilterExpr::compile(c.expr, file_->info())->equalityTest();
        if (c.field < 0) {
            EXPECT_FALSE(test) << c.expr;
            continue;
        }
        // Guards the two accesses through test below, which need a value to be there.
        ASSERT_TRUE(test) << c.expr;
        EXPECT_EQ(test->field, static_cast<size_t>(c.field)) << c.expr;
        EXPECT_EQ(test->key, c.key) << c.expr;
    }
}

}  // namespace
