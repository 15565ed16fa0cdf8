// The report reads fields straight from the record's bytes: on every content, plain or odd, it must find what
// the general decoder finds.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "platform/db/codepage.h"
#include "platform/db/dbffile.h"
#include "platform/db/field_codec.h"
#include "platform/rtl/datetime.h"
#include "support/tempdir.h"
#include "tools/report/field_reader.h"

namespace {

using namespace std::string_literals;  // contents with NULs in them

struct Table {
    std::unique_ptr<db::DbfFile> file;
    const db::HeaderInfo& h() const { return file->info(); }
    const db::FieldDef& field(const char* name) const {
        return h().fields[static_cast<size_t>(file->fieldIndex(name))];
    }
};

// One record for each content, the content's bytes laid into the named field as they are.
Table tableOf(const std::filesystem::path& p, int codePage, const char* field,
              const std::vector<std::string>& contents) {
    db::DbfFile::create(p, 0x03,
                        {{"N", 'N', 12, 3}, {"F", 'F', 20, 5}, {"D", 'D', 8}, {"C", 'C', 10}, {"L", 'L', 1}},
                        db::driverOfCodePage(codePage));
    {
        auto f = db::DbfFile::open(p, db::OpenMode::Exclusive);
        const db::FieldDef& def = f->info().fields[static_cast<size_t>(f->fieldIndex(field))];
        std::vector<uint8_t> all;
        for (const std::string& c : contents) {
            auto bytes = f->blankRecord();
            std::memcpy(bytes.data() + def.offset, c.data(), std::min<size_t>(c.size(), def.length));
            all.insert(all.end(), bytes.begin(), bytes.end());
        }
        f->appendRecords(all.data(), static_cast<uint32_t>(contents.size()));
    }
    return {db::DbfFile::open(p, db::OpenMode::ReadOnly)};
}

// What the report took from the general decoder before it read bytes itself.
std::optional<double> decodedNumber(const db::Value& v) {
    if (const double* d = std::get_if<double>(&v)) return *d;
    return std::nullopt;
}

void expectSameNumber(const std::optional<double>& got, const std::optional<double>& want,
                      const std::string& c) {
    ASSERT_EQ(got.has_value(), want.has_value()) << "«" << c << "»";
    // Bit for bit: -0 and 0 print alike, but a sum or a sort need not treat them so.
    if (got) {
        EXPECT_EQ(std::bit_cast<uint64_t>(*got), std::bit_cast<uint64_t>(*want)) << "«" << c << "»";
    }
}

TEST(ReportReading, NumbersAsTheDecoderReadsThem) {
    const std::vector<std::string> contents = {
        "      12.500",     "        -0",     "        +7",   "       1,5",
        "   1.234,5",       "   1,234.5",     "       1e3",   "        .5",
        "        5.",       "         -",     "          ",   std::string(12, '\0'),
        "     12 3",        "0000001.2500",   "123456789012", "  0.1000000",
        "  -0.000",         "       abc",     "     1.2.3",   "   0.30000",
        "\0\0\0\0  42.25"s, "  42.25\0\0\0"s, "-.5",          "+.",
        " 9999999.999",     "  1\t",          "１２"};
    testsupport::TempDir tmp;
    for (const char* field : {"N", "F"}) {
        std::vector<std::string> all = contents;
        if (std::string(field) == "F") {
            all.push_back("  123456789012345.678");  // past 15 digits
            all.push_back("   9007199254740993");
            all.push_back("  0.000000000000001");
        }
        const Table t = tableOf(tmp / (std::string(field) + ".DBF"), 865, field, all);
        const report::FieldReader reader(t.h(), t.field(field));
        for (uint32_t r = 1; r <= t.file->recordCount(); ++r) {
            const uint8_t* rec = t.file->record(r);
            expectSameNumber(reader.number(rec), decodedNumber(db::decodeField(t.h(), t.field(field), rec)),
                             all[r - 1]);
        }
    }
}

// Bytes drawn from what a number field holds, plain or damaged: every draw reads as the decoder reads it.
TEST(ReportReading, DrawnNumberBytesAsTheDecoderReadsThem) {
    const std::string alphabet = "0123456789000   ..,-+eE\0x"s;
    std::mt19937 rng(20010320);
    std::vector<std::string> drawn;
    for (int i = 0; i < 20000; ++i) {
        std::string c(20, ' ');
        const size_t from = rng() % 20;
        for (size_t k = from; k < 20; ++k) c[k] = alphabet[rng() % alphabet.size()];
        drawn.push_back(c);
    }
    testsupport::TempDir tmp;
    const Table t = tableOf(tmp / "DRAWN.DBF", 865, "F", drawn);
    const report::FieldReader reader(t.h(), t.field("F"));
    for (uint32_t r = 1; r <= t.file->recordCount(); ++r) {
        const uint8_t* rec = t.file->record(r);
        expectSameNumber(reader.number(rec), decodedNumber(db::decodeField(t.h(), t.field("F"), rec)),
                         drawn[r - 1]);
    }
}

TEST(ReportReading, DatesAsTheDecoderReadsThem) {
    const std::vector<std::string> contents = {
        "20010320", "        ", "00000000", "20010229",           "20000229", "19000229", "00010101",
        "99991231", "2001032 ", "2001-3-2", std::string(8, '\0'), "20011301", "20010100", "2001032\0"s};
    testsupport::TempDir tmp;
    const Table t = tableOf(tmp / "D.DBF", 865, "D", contents);
    const report::FieldReader reader(t.h(), t.field("D"));
    for (uint32_t r = 1; r <= t.file->recordCount(); ++r) {
        const uint8_t* rec = t.file->record(r);
        const db::Value v = db::decodeField(t.h(), t.field("D"), rec);
        std::optional<int32_t> want;
        if (const auto* d = std::get_if<db::DateValue>(&v)) want = d->days;
        EXPECT_EQ(reader.date(rec), want) << "«" << contents[r - 1] << "»";
    }
}

// Texts end at a NUL and lose trailing spaces; bytes past ASCII are the code page's letters, and a code page
// that does not keep ASCII as it is goes the general way.
TEST(ReportReading, TextsAsTheDecoderReadsThem) {
    const std::vector<std::string> contents = {
        "07:00",  "  07:00   ",         "",        "\x91\x9B\x86 fisk", "ab\0cd"s,   std::string(10, ' '),
        "<&>\"'", "\x01\x02\x7F tab\t", "\0   x"s, "Ærøy AS   ",        "10 tegn!!!"};
    testsupport::TempDir tmp;
    for (int codePage : {865, 437, 1252, 850}) {
        const Table t = tableOf(tmp / std::string("C").append(std::to_string(codePage)).append(".DBF"),
                                codePage, "C", contents);
        const report::FieldReader reader(t.h(), t.field("C"));
        std::string got = "junk from before";
        for (uint32_t r = 1; r <= t.file->recordCount(); ++r) {
            const uint8_t* rec = t.file->record(r);
            const db::Value v = db::decodeField(t.h(), t.field("C"), rec);
            const auto* text = std::get_if<db::TextValue>(&v);
            reader.text(rec, got);
            EXPECT_EQ(got, text ? text->utf8 : std::string()) << codePage << " «" << contents[r - 1] << "»";
        }
    }
}

TEST(ReportReading, LogicalsAsTheDecoderReadsThem) {
    const std::vector<std::string> contents = {
        "T", "t", "Y", "y", "F", "f", "N", "n", "?", " ", std::string(1, '\0'), "J", "1"};
    testsupport::TempDir tmp;
    const Table t = tableOf(tmp / "L.DBF", 865, "L", contents);
    const report::FieldReader reader(t.h(), t.field("L"));
    for (uint32_t r = 1; r <= t.file->recordCount(); ++r) {
        const uint8_t* rec = t.file->record(r);
        const db::Value v = db::decodeField(t.h(), t.field("L"), rec);
        std::optional<bool> want;
        if (const bool* b = std::get_if<bool>(&v)) want = *b;
        EXPECT_EQ(reader.logical(rec), want) << "«" << contents[r - 1] << "»";
    }
}

}  // namespace
