// A tag built from the records comes out byte for byte as the builder has always laid it out (pages, keys,
// record numbers, tie order), whether the table is read through its mapping or through a test's own calls,
// and whatever the dates: a year with blanks and deleted records, centuries apart, or not dates at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/db/dbffile.h"
#include "platform/db/mdx_index.h"
#include "support/fileops_override.h"
#include "support/tempdir.h"

namespace {

// Record layout of the test tables: deletion flag, DATO D8, MOR N4, VOLUM N7.2, NAVN C10.
constexpr size_t kDato = 1, kMor = 9, kVolum = 13, kNavn = 20, kLength = 30;

enum class Dates { Year, Centuries, Odd };

struct Case {
    const char* name;
    uint32_t records;
    Dates dates;
    uint64_t digest;  // of the .MDX with its dates and the table's stamp left out
};

uint32_t nextRandom(uint32_t& s) {
    s = s * 1103515245u + 12345u;
    return s >> 8;
}

void put(std::vector<uint8_t>& rec, size_t at, size_t width, const std::string& text) {
    std::memset(rec.data() + at, ' ', width);
    std::memcpy(rec.data() + at + width - std::min(width, text.size()), text.data(),
                std::min(width, text.size()));
}

std::string dateText(uint32_t& s, Dates kind) {
    char b[16];
    const uint32_t pick = nextRandom(s);
    if (pick % 23 == 0) return "        ";
    if (kind == Dates::Year) {
        std::snprintf(b, sizeof b, "2001%02u%02u", 3 + pick % 3, 1 + (pick / 7) % 28);
    } else if (kind == Dates::Centuries) {
        std::snprintf(b, sizeof b, "%04u%02u%02u", 1800 + pick % 400, 1 + (pick / 5) % 12,
                      1 + (pick / 3) % 28);
    } else {
        static const char* kOdd[] = {"20010230", "2001 4 1", "00000000", "19991231", "20010401", "abcdefgh"};
        return kOdd[pick % std::size(kOdd)];
    }
    return b;
}

std::filesystem::path writeTable(const std::filesystem::path& dir, const Case& c) {
    const auto path = dir / (std::string(c.name) + ".DBF");
    db::DbfFile::create(path, 0x03,
                        {{"DATO", 'D', 8}, {"MOR", 'N', 4}, {"VOLUM", 'N', 7, 2}, {"NAVN", 'C', 10}});
    auto file = db::DbfFile::open(path, db::OpenMode::Exclusive);
    std::vector<uint8_t> all;
    uint32_t s = c.records * 7 + 1;
    for (uint32_t r = 0; r < c.records; ++r) {
        std::vector<uint8_t> rec(kLength, ' ');
        rec[0] = nextRandom(s) % 17 == 0 ? '*' : ' ';
        std::memcpy(rec.data() + kDato, dateText(s, c.dates).data(), 8);
        put(rec, kMor, 4, nextRandom(s) % 13 == 0 ? "" : std::to_string(nextRandom(s) % 400));
        char v[16];
        const uint32_t vol = nextRandom(s);
        std::snprintf(v, sizeof v, "%s%u.%02u", vol % 11 == 0 ? "-" : "", vol % 300, vol / 300 % 100);
        put(rec, kVolum, 7, v);
        static const char* kNames[] = {"Ås", "ÆRLIG", "", "Ola", "Kari", "ola", "Øystein"};
        std::string name = kNames[nextRandom(s) % std::size(kNames)];
        name.resize(10, ' ');
        std::memcpy(rec.data() + kNavn, name.data(), 10);
        all.insert(all.end(), rec.begin(), rec.end());
    }
    if (c.records) file->appendRecords(all.data(), c.records);
    return path;
}

// FNV-1a over the file, its creation and change dates (bytes 1-3, 44-46), change counter and the table's
// stamp (48-71) left out: they differ from one day, one table file and one change to the next.
uint64_t digestOf(const std::filesystem::path& mdx) {
    std::ifstream in(mdx, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    for (size_t i : {1, 2, 3, 44, 45, 46}) b.at(i) = 0;
    std::fill(b.begin() + 48, b.begin() + 72, 0);
    uint64_t h = 14695981039346656037ull;
    for (uint8_t c : b) h = (h ^ c) * 1099511628211ull;
    return h;
}

uint64_t buildAll(const std::filesystem::path& dbf, const db::OpenOptions& options = {}) {
    const auto mdx = dbf.parent_path() / (dbf.stem().string() + ".MDX");
    auto file = db::DbfFile::open(dbf, db::OpenMode::Exclusive, options);
    auto ix = db::MdxIndex::create(mdx, *file);
    for (const char* tag : {"DATO", "MOR", "VOLUM", "NAVN"}) ix->addTag(tag, file->fieldIndex(tag), *file);
    EXPECT_EQ(ix->verify(*file), std::vector<std::string>{});
    // Built anew over the same file: the same bytes again.
    const uint64_t first = digestOf(mdx);
    ix->rebuild(*file);
    EXPECT_EQ(digestOf(mdx), first);
    return first;
}

const Case kCases[] = {
    {"EN", 1, Dates::Year, 0x68adc8738080d29aull},
    {"TOM", 0, Dates::Year, 0x1bb8bbce628e937eull},
    {"AAR", 20000, Dates::Year, 0xeee593b97ce28c39ull},
    {"SPREDT", 3000, Dates::Centuries, 0xbe1768db8f80a776ull},
    {"RARE", 2500, Dates::Odd, 0xf89036614923e6c7ull},
};

TEST(TagBuild, TheIndexFileHasTheBytesItAlwaysHad) {
    testsupport::TempDir dir;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto dbf = writeTable(dir.path(), c);
        EXPECT_EQ(buildAll(dbf), c.digest);
    }
}

// Through a test's own calls the table is read as blocks, not in place: the same bytes.
TEST(TagBuild, ReadThroughTheFileLayerTheBytesAreTheSame) {
    testsupport::TempDir dir;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto dbf = writeTable(dir.path(), c);
        testsupport::FileOpsOverride own;
        EXPECT_EQ(buildAll(dbf, own.options()), c.digest);
    }
}

}  // namespace
