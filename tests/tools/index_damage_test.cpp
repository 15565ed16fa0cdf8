// Production index files damaged by hand, as a disk or another program may leave them: `kesp-dbf check`
// names the damage and the tag and ends, and a sort in the damaged order is refused as damaged instead of
// hanging or reading past a page (or, on a table that can be written, the tag is built anew). The test
// command runs this under the address sanitizer too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/db/dbffile.h"
#include "platform/db/errors.h"
#include "platform/db/fields.h"
#include "platform/db/mdx_index.h"
#include "platform/db/table.h"
#include "support/no_writes.h"
#include "support/table_in_dir.h"
#include "support/tempdir.h"
#include "tests/tools/run_tool.h"

namespace {

constexpr uint32_t kRecords = 200;

uint32_t le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void putLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void putLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The index file's bytes, with the places a test spoils. Tags in the order made: MOR (a number: two levels),
// NAVN (100 characters: three levels), DATO.
struct Mdx {
    std::vector<uint8_t> b;
    uint8_t* entry(size_t tag) { return &b[544 + 32 * tag]; }
    uint8_t* tagHeader(size_t tag) { return page(le32(entry(tag))); }
    uint32_t root(size_t tag) { return le32(tagHeader(tag)); }
    uint32_t pages() { return le32(&b[32]); }
    uint8_t* page(uint32_t p) { return &b[static_cast<size_t>(p) * 512]; }
    uint32_t itemLength(size_t tag) { return tagHeader(tag)[18] | (tagHeader(tag)[19] << 8); }
    // Child i of a branch node.
    uint8_t* child(size_t tag, uint32_t node, uint32_t i) { return page(node) + 8 + i * itemLength(tag); }
    // The extra pointer after a branch's last key.
    uint8_t* lastChild(size_t tag, uint32_t node) { return child(tag, node, le32(page(node))); }
};

std::filesystem::path makeTable(const std::filesystem::path& dir) {
    const auto path = dir / "KESP01.DBF";
    db::DbfFile::create(path, 0x03, {{"MOR", 'N', 6, 0}, {"NAVN", 'C', 100, 0}, {"DATO", 'D', 8, 0}});
    auto f = db::DbfFile::open(path, db::OpenMode::Exclusive);
    for (uint32_t r = 1; r <= kRecords; ++r) {
        auto rec = f->blankRecord();
        f->encode(0, static_cast<double>((r * 37) % 101), rec.data());
        f->encode(1, db::TextValue{"Mor " + std::to_string(r)}, rec.data());
        f->encode(2, db::DateValue{37000 + static_cast<int32_t>(r % 50)}, rec.data());
        f->appendRecord(rec.data());
    }
    auto ix = db::MdxIndex::create(dir / "KESP01.MDX", *f);
    for (const char* name : {"MOR", "NAVN", "DATO"}) {
        ix->addTag(name, f->fieldIndex(name), *f);
        f->markProductionIndex(f->fieldIndex(name));
    }
    return path;
}

std::vector<uint8_t> slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void spit(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

struct YearForm {
    db::TTable table;
    db::TFloatField mor{table, "MOR"};
    db::TStringField navn{table, "NAVN", 100};
    db::TDateField dato{table, "DATO"};
    explicit YearForm(const std::filesystem::path& file) { testsupport::nameFile(table, file); }
};

// Opens the table and walks it in every order it offers; what a damaged order threw, "" when all walked.
// Opened where it cannot be written, so that a damaged tag cannot be built anew: its walk is refused.
std::string sortInEveryOrder(const std::filesystem::path& path) {
    testsupport::NoWrites readOnly;
    YearForm form(path);
    db::TTable& t = form.table;
    t.setOptions(readOnly.options());
    t.Open();
    std::string thrown;
    for (const std::string& name : t.IndexNames()) {
        try {
            t.setIndexName(name);
            for (t.First(); !t.Eof(); t.Next()) {
            }
        } catch (const db::EDatabaseError& e) {
            EXPECT_EQ(e.kind(), db::ErrorKind::Damaged) << e.what();
            thrown += e.what();
        }
        t.setIndexName("");
    }
    t.Close();
    return thrown;
}

// Opened for writing, a tag found damaged as it is walked is built anew: the fewest rows any order gives.
size_t fewestRowsInAnyOrder(const std::filesystem::path& path) {
    YearForm form(path);
    db::TTable& t = form.table;
    t.Open();
    size_t fewest = SIZE_MAX;
    for (const std::string& name : t.IndexNames()) {
        t.setIndexName(name);
        size_t rows = 0;
        for (t.First(); !t.Eof(); t.Next()) ++rows;
        fewest = std::min(fewest, rows);
    }
    return fewest;
}

struct DamageCase {
    const char* what;
    std::function<void(Mdx&)> spoil;
    const char* found;  // part of a line `kesp-dbf check` prints
    bool sortRefused;   // the tag still opens, and a walk of it is refused as damaged
};

TEST(IndexDamage, CheckNamesEveryDamageAndTheTagAndASortNeverHangsOrReadsPastAPage) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir.path());
    const std::vector<uint8_t> good = slurp(dir / "KESP01.MDX");
    const DamageCase cases[] = {
        {"the last child of the root is the root",
         [](Mdx& m) { putLe32(m.lastChild(0, m.root(0)), m.root(0)); }, "indeksen MOR har en løkke i treet",
         true},
        {"a child two levels down is the root",
         [](Mdx& m) {
             const uint32_t below = le32(m.child(1, m.root(1), 0));
             putLe32(m.child(1, below, 0), m.root(1));
         },
         "indeksen NAVN har en løkke i treet", true},
        {"a child points to its own branch",
         [](Mdx& m) {
             const uint32_t below = le32(m.child(1, m.root(1), 1));
             putLe32(m.lastChild(1, below), below);
         },
         "indeksen NAVN har en løkke i treet", true},
        {"every child of the root is the first",
         [](Mdx& m) {
             const uint32_t first = le32(m.child(0, m.root(0), 0));
             for (uint32_t i = 1; i <= le32(m.page(m.root(0))); ++i) putLe32(m.child(0, m.root(0), i), first);
         },
         "Indeksen MOR i KESP01.MDX mangler", false},
        {"a child past the end of the file", [](Mdx& m) { putLe32(m.child(0, m.root(0), 1), 5000); },
         "indeksen MOR viser til side 5000, som ikke finnes", true},
        {"a leaf with more keys than a page holds",
         [](Mdx& m) { putLe32(m.page(le32(m.child(0, m.root(0), 0))), 64); }, "i indeksen MOR har 64 nøkler",
         true},
        {"a tag header that says a page holds more keys than fit",
         [](Mdx& m) { putLe16(m.tagHeader(0) + 14, 64); },
         "indeksen MOR sier at en side rommer 64 nøkler, men bare 63 får plass", false},
        {"a child on the file's last page", [](Mdx& m) { putLe32(m.child(0, m.root(0), 1), m.pages() - 1); },
         "i indeksen MOR mangler (filen er for kort)", false},
        {"a tag header on the file's last page", [](Mdx& m) { putLe32(m.entry(2), m.pages() - 1); },
         "indeks nummer 3 viser til side", false},
        {"a tag header past the end of the file", [](Mdx& m) { putLe32(m.entry(2), 5000); },
         "indeks nummer 3 viser til side 5000", false},
        {"a root page past the end of the file", [](Mdx& m) { putLe32(m.tagHeader(2), 5000); },
         "indeksen DATO har ingen rotside", false},
        {"a number key of 5 bytes", [](Mdx& m) { putLe16(m.tagHeader(0) + 12, 5); },
         "indeksen MOR har nøkkellengde 5, men en tallnøkkel er 12 byte", false},
        {"a date key of 12 bytes", [](Mdx& m) { putLe16(m.tagHeader(2) + 12, 12); },
         "indeksen DATO har nøkkellengde 12, men en datonøkkel er 8 byte", false},
        {"a text key of no bytes", [](Mdx& m) { putLe16(m.tagHeader(1) + 12, 0); },
         "indeksen NAVN har nøkkellengde 0, men en tekstnøkkel er 1 til 100 byte", false},
        {"a text key of 101 bytes", [](Mdx& m) { putLe16(m.tagHeader(1) + 12, 101); },
         "indeksen NAVN har nøkkellengde 101, men en tekstnøkkel er 1 til 100 byte", false},
        {"a text key shorter than its field", [](Mdx& m) { putLe16(m.tagHeader(1) + 12, 50); },
         "Indeksen NAVN i KESP01.MDX er skadet: nøkkellengden 50 passer ikke til feltet NAVN (100 byte)",
         false},
        {"two tags with one name",
         [](Mdx& m) {
             std::fill(m.entry(2) + 4, m.entry(2) + 15, uint8_t{0});
             std::copy_n("MOR", 3, m.entry(2) + 4);
         },
         "Indeksfilen KESP01.MDX har to indekser med navnet MOR", false},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        Mdx m{good};
        c.spoil(m);
        spit(dir / "KESP01.MDX", m.b);
        const auto r = toolrun::run("timeout", {"120", KESP_DBF_TOOL, "check", path.string()}, dir.path());
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.out.find(c.found), std::string::npos) << r.out << r.err;
        const std::string thrown = sortInEveryOrder(path);
        if (c.sortRefused) {
            EXPECT_NE(thrown.find(c.found), std::string::npos) << thrown;
            EXPECT_EQ(fewestRowsInAnyOrder(path), kRecords);
        }
    }
}

TEST(IndexDamage, ATagWithARecordPastTheTableIsNamedWithItsKeyCount) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir.path());
    // The table cut to one record less behind the index: its last entry points one past the end.
    const uint32_t left = kRecords - 1;
    auto bytes = slurp(path);
    const uint32_t headerLength = bytes[8] | (bytes[9] << 8), recordLength = bytes[10] | (bytes[11] << 8);
    bytes.resize(headerLength + static_cast<size_t>(left) * recordLength);
    bytes.push_back(0x1A);
    putLe32(&bytes[4], left);
    spit(path, bytes);
    const auto r = toolrun::run(KESP_DBF_TOOL, {"check", path.string()}, dir.path());
    EXPECT_EQ(r.status, 1);
    for (const std::string tag : {"MOR", "NAVN", "DATO"}) {
        const std::string label = "Indeksen " + tag + " i KESP01.MDX";
        EXPECT_NE(r.out.find(label + " har 200 nøkler, men tabellen har 199 poster."), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(label + " viser til 1 post(er) som ikke finnes, første post 200."),
                  std::string::npos)
            << r.out;
    }
}

}  // namespace
