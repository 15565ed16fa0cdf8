// Number keys byte for byte as another dBase program writes them, read in both forms, and a year table whose
// tags another library made and kept: it opens, sorts, takes our posts and stays clean by check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/check.h"
#include "platform/db/dbf_internal.h"
#include "platform/db/field_codec.h"
#include "platform/db/fields.h"
#include "platform/db/mdx_format.h"
#include "platform/db/mdx_index.h"
#include "platform/db/table.h"
#include "support/table_in_dir.h"
#include "support/tempdir.h"
#include "table_fixture.h"

namespace {

struct KeyCase {
    const char* text;  // the number as a field holds it
    const char* hex;   // its 12-byte key as Xbase64 4.1.11 writes it
};

// Written by Xbase64 4.1.11 (the table beside the shared format notes).
const KeyCase kXbaseKeys[] = {
    {"0", "340100000000000000000000"},          {"1", "350510000000000000000000"},
    {"5", "350550000000000000000000"},          {"9", "350590000000000000000000"},
    {"10", "360910000000000000000000"},         {"12", "360912000000000000000000"},
    {"25", "360925000000000000000000"},         {"99", "360999000000000000000000"},
    {"100", "370d10000000000000000000"},        {"101", "370d10100000000000000000"},
    {"110", "370d11000000000000000000"},        {"140", "370d14000000000000000000"},
    {"141", "370d14100000000000000000"},        {"200", "370d20000000000000000000"},
    {"250", "370d25000000000000000000"},        {"399", "370d39900000000000000000"},
    {"400", "370d40000000000000000000"},        {"680", "370d68000000000000000000"},
    {"800", "370d80000000000000000000"},        {"1000", "381110000000000000000000"},
    {"1234", "381112340000000000000000"},       {"2000", "381120000000000000000000"},
    {"10000", "391510000000000000000000"},      {"123456", "3a1912345600000000000000"},
    {"1000000", "3b1d10000000000000000000"},    {"99999999", "3c2199999999000000000000"},
    {"2147483647", "3e2921474836470000000000"}, {"0.5", "340550000000000000000000"},
    {"0.05", "330950000000000000000000"},       {"0.25", "340925000000000000000000"},
    {"1.5", "350915000000000000000000"},        {"2.5", "350925000000000000000000"},
    {"3.5", "350935000000000000000000"},        {"12.5", "360d12500000000000000000"},
    {"12.6", "360d12600000000000000000"},       {"85.5", "360d85500000000000000000"},
    {"100.5", "371110050000000000000000"},      {"100.50", "371110050000000000000000"},
    {"1092.5", "381510925000000000000000"},     {"-1", "358510000000000000000000"},
    {"-5", "358550000000000000000000"},         {"-10", "368910000000000000000000"},
    {"-140", "378d14000000000000000000"},       {"-0.5", "348550000000000000000000"},
    {"-12.5", "368d12500000000000000000"},      {"-2147483648", "3ea921474836480000000000"},
};

std::vector<uint8_t> fromHex(const std::string& h) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(h.substr(i, 2), nullptr, 16)));
    return out;
}

std::string toHex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) s += {digits[p[i] >> 4], digits[p[i] & 15]};
    return s;
}

db::mdx::TagInfo numberTag() {
    db::mdx::TagInfo t;
    t.keyType = 'N';
    t.keyLength = db::mdx::kNumericKeyLength;
    return t;
}

// The key makeKey gives a number field holding text, with as many decimals as the text has.
std::string fieldKey(const std::string& text) {
    const size_t point = text.find('.');
    db::FieldDef f;
    f.type = 'N';
    f.length = 14;
    f.decimals = point == std::string::npos ? 0 : static_cast<uint8_t>(text.size() - point - 1);
    f.offset = 1;
    std::string record(1 + f.length - text.size(), ' ');
    record += text;
    db::HeaderInfo h;
    uint8_t key[db::mdx::kNumericKeyLength];
    db::mdx::makeKey(h, f, numberTag(), reinterpret_cast<const uint8_t*>(record.data()), key);
    return toHex(key, sizeof key);
}

TEST(IndexNumberKeys, AreWrittenAsXbaseWritesThemAndReadBack) {
    for (const KeyCase& c : kXbaseKeys) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fieldKey(c.text), c.hex);
        uint8_t key[db::mdx::kNumericKeyLength];
        db::mdx::numericKey(std::stod(c.text), key);
        EXPECT_EQ(toHex(key, sizeof key), c.hex);
        EXPECT_DOUBLE_EQ(db::mdx::numericKeyValue(fromHex(c.hex).data()), std::stod(c.text));
    }
}

// Number fields however they are written (leading zeros, fewer decimals than the field, a minus on zero,
// blanks, more digits than a double holds, forms that are not plain digits): the key is the one of the value
// the field reads as.
TEST(IndexNumberKeys, AFieldsKeyIsTheKeyOfTheValueItReadsAs) {
    struct Case {
        const char* text;
        uint8_t decimals;
    };
    static const Case kCases[] = {
        {"140", 0},
        {"0140", 0},
        {"-140", 0},
        {"0", 0},
        {"-0", 0},
        {"-0.00", 2},
        {"12.5", 2},
        {"12.50", 2},
        {"-0.05", 2},
        {"", 0},
        {"7", 3},
        {"12.", 1},
        {".5", 1},
        {"+5", 0},
        {"1e3", 0},
        {"12.345", 3},
        {"123456789012345", 0},
        {"1234567890123456", 0},
        {"99999999.25", 2},
        {"- 5", 0},
        {"5-", 0},
        {"00000", 0},
        {"1.000000001", 9},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        db::FieldDef f;
        f.type = 'N';
        f.length = 18;
        f.decimals = c.decimals;
        f.offset = 1;
        // The text copied into place: GCC's -O3 misreads a chained operator+ here as an overlapping copy.
        std::string record(1 + f.length, ' ');
        std::memcpy(record.data() + record.size() - std::strlen(c.text), c.text, std::strlen(c.text));
        const auto* rec = reinterpret_cast<const uint8_t*>(record.data());
        db::HeaderInfo h;
        uint8_t key[db::mdx::kNumericKeyLength], want[db::mdx::kNumericKeyLength];
        db::mdx::makeKey(h, f, numberTag(), rec, key);
        const db::Value v = db::decodeField(h, f, rec);
        const double* d = std::get_if<double>(&v);
        db::mdx::numericKey(d ? *d : 0.0, want);
        EXPECT_EQ(toHex(key, sizeof key), toHex(want, sizeof want));
    }
}

TEST(IndexNumberKeys, OrderByValueInBothFormsOfTheDigitCount) {
    const db::mdx::TagInfo t = numberTag();
    std::vector<const KeyCase*> sorted;
    for (const KeyCase& c : kXbaseKeys) sorted.push_back(&c);
    std::stable_sort(sorted.begin(), sorted.end(), [](const KeyCase* a, const KeyCase* b) {
        return std::stod(a->text) < std::stod(b->text);
    });
    for (size_t i = 0; i + 1 < sorted.size(); ++i) {
        SCOPED_TRACE(std::string(sorted[i]->text) + " before " + sorted[i + 1]->text);
        const auto a = fromHex(sorted[i]->hex), b = fromHex(sorted[i + 1]->hex);
        const int want = std::stod(sorted[i]->text) < std::stod(sorted[i + 1]->text) ? -1 : 0;
        EXPECT_EQ(std::clamp(db::mdx::compareKeys(t, a.data(), b.data()), -1, 1), want);
        EXPECT_EQ(std::clamp(db::mdx::compareKeys(t, b.data(), a.data()), -1, 1), -want);
    }
    // Earlier versions of this program counted only the stored digits (140: two): the same key to a reader.
    for (const KeyCase& c : kXbaseKeys) {
        SCOPED_TRACE(c.text);
        auto key = fromHex(c.hex);
        auto older = key;
        size_t stored = 0;
        for (size_t i = 0; i < 20; ++i)
            if ((key[2 + i / 2] >> (i % 2 == 0 ? 4 : 0)) & 0x0F) stored = i + 1;
        older[1] = static_cast<uint8_t>((older[1] & 0x80) | (stored << 2) | 0x01);
        EXPECT_EQ(db::mdx::compareKeys(t, key.data(), older.data()), 0);
        EXPECT_DOUBLE_EQ(db::mdx::numericKeyValue(older.data()), db::mdx::numericKeyValue(key.data()));
    }
}

TEST(IndexNumberKeys, EveryOneOfTheTwentyDigitsCounts) {
    const db::mdx::TagInfo t = numberTag();
    // Twenty digits before the point, the two keys differing only in digit 19 or 20 (the last byte).
    for (const uint8_t last : {uint8_t{0x01}, uint8_t{0x10}}) {
        std::vector<uint8_t> a = fromHex("485112345678901234567890"), b = a;
        b[11] = static_cast<uint8_t>(b[11] + last);
        EXPECT_LT(db::mdx::compareKeys(t, a.data(), b.data()), 0);
        EXPECT_GT(db::mdx::compareKeys(t, b.data(), a.data()), 0);
    }
}

// The fields of a year table the test needs.
struct YearForm {
    db::TTable table;
    db::TFloatField grnr{table, "GRNR"};
    db::TFloatField mor{table, "MOR"};
    db::TDateField dato{table, "DATO"};
    explicit YearForm(const std::filesystem::path& file) { testsupport::nameFile(table, file); }
};

template <typename Get>
std::vector<double> walk(db::TTable& t, Get get) {
    std::vector<double> out;
    for (t.First(); !t.Eof(); t.Next()) out.push_back(get());
    return out;
}

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(IndexCorpus, ATableWhoseTagsXbaseMadeOpensSortsTakesOurPostsAndStaysClean) {
    const auto corpus = testsupport::corpusDir();
    const auto source = corpus / "xbase64-mdx";
    if (corpus.empty() || !std::filesystem::exists(source / "KESP03.MDX"))
        GTEST_SKIP() << "no xbase64-mdx corpus beside the checkout";
    testsupport::TempDir dir;
    for (const char* name : {"KESP03.DBF", "KESP03.MDX"}) {
        std::filesystem::copy_file(source / name, dir / name);
        std::filesystem::permissions(dir / name, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    }
    const auto path = dir / "KESP03.DBF";
    EXPECT_EQ(db::checkTableFile(path), std::vector<std::string>{});
    size_t live = 0;
    {
        auto file = db::DbfFile::open(path, db::OpenMode::ReadOnly);
        for (uint32_t r = 1; r <= file->recordCount(); ++r) live += file->record(r)[0] == ' ';
    }
    YearForm form(path);
    db::TTable& t = form.table;
    t.Open();
    ASSERT_EQ(t.IndexNames(), (std::vector<std::string>{"DATO", "MOR"}));
    ASSERT_TRUE(t.CanModify());
    t.setIndexName("MOR");
    const auto mor = [&] { return form.mor.AsFloat(); };
    std::vector<double> before = walk(t, mor);
    EXPECT_EQ(before.size(), live);
    EXPECT_TRUE(std::is_sorted(before.begin(), before.end()));

    t.Append();
    form.grnr.setAsFloat(90001);
    form.mor.setAsFloat(141);
    form.dato.setAsDateTime(37700);
    t.Post();
    const uint32_t added = t.RecNo();
    t.First();
    t.Edit();
    form.mor.setAsFloat(140);
    t.Post();
    const uint32_t changed = t.RecNo();

    std::vector<double> after = walk(t, mor);
    EXPECT_EQ(after.size(), live + 1);
    EXPECT_TRUE(std::is_sorted(after.begin(), after.end()));
    EXPECT_EQ(std::count(after.begin(), after.end(), 141.0),
              std::count(before.begin(), before.end(), 141.0) + 1);
    t.setIndexName("DATO");
    const std::vector<double> dates = walk(t, [&] { return form.dato.AsFloat(); });
    EXPECT_EQ(dates.size(), live + 1);
    EXPECT_TRUE(std::is_sorted(dates.begin(), dates.end()));
    t.Close();
    EXPECT_EQ(db::checkTableFile(path), std::vector<std::string>{});

    // Our entries in the MOR leaves: the record number, then the key where the other program looks for it.
    const std::string mdx = slurp(dir / "KESP03.MDX");
    for (const auto& [recno, hex] :
         {std::pair{added, "370d14100000000000000000"}, std::pair{changed, "370d14000000000000000000"}}) {
        SCOPED_TRACE(recno);
        std::string entry(4, '\0');
        for (int i = 0; i < 4; ++i) entry[static_cast<size_t>(i)] = static_cast<char>(recno >> (8 * i));
        const auto key = fromHex(hex);
        entry.append(key.begin(), key.end());
        EXPECT_NE(mdx.find(entry), std::string::npos);
    }
}

}  // namespace

namespace {

// A date field's key is the day the decoder reads as a Julian day number in a little-endian double; day zero
// for no date. The plain digits are read without the decoder, so every form is checked against it.
TEST(IndexDateKeys, AFieldsKeyIsTheKeyOfTheDayItReadsAs) {
    db::FieldDef f;
    f.type = 'D';
    f.length = 8;
    f.offset = 1;
    db::mdx::TagInfo t;
    t.keyType = 'D';
    t.keyLength = db::mdx::kDateKeyLength;
    const db::HeaderInfo h;
    for (const std::string& text :
         {std::string("20010317"), std::string("20000229"), std::string("19000229"), std::string("20010431"),
          std::string("00000101"), std::string("00010101"), std::string("99991231"), std::string("18991230"),
          std::string(8, ' '), std::string(8, '\0'), std::string("2001031 "), std::string("2001-3-1"),
          std::string("0000  \0\0", 8)}) {
        SCOPED_TRACE(text);
        std::string record(1, ' ');
        record.append(text);
        const auto* rec = reinterpret_cast<const uint8_t*>(record.data());
        uint8_t key[db::mdx::kDateKeyLength];
        db::mdx::makeKey(h, f, t, rec, key);
        const db::Value v = db::decodeField(h, f, rec);
        const auto* d = std::get_if<db::DateValue>(&v);
        const double jd = d ? d->days + db::detail::kJulianDayOfOrigin : 0.0;
        EXPECT_EQ(db::detail::bitsToDouble(db::detail::le64(key)), jd);
    }
}

}  // namespace
