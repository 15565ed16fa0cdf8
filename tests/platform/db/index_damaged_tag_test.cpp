// A damaged tag that still reads (a child pointer into another tag's tree, flipped bits in a page): the pages
// a walk reads are checked as it reads them, and the tag is built anew before it gives a wrong row, or, on a
// table that cannot be written, the walk fails naming the tag. No write keeps a tag known to be wrong.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/check.h"
#include "platform/db/fileops.h"
#include "platform/db/mdx_index.h"
#include "support/no_writes.h"
#include "table_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace tablefixture;
using db::DateValue;

constexpr int kRecords = 3000;

fs::path tableWithTags(const testsupport::TempDir& dir) {
    return tablefixture::tableWithTags(dir.path(), kRecords, 300, {"MOR", "GRNR", "DATO"});
}

// The index file's pages as bytes, with the tags' places.
struct MdxBytes {
    fs::path path;
    std::vector<uint8_t> bytes;
    explicit MdxBytes(const fs::path& p) : path(p) {
        std::ifstream in(p, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    void save() const {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    uint8_t* page(uint32_t p) { return bytes.data() + static_cast<size_t>(p) * 512; }
    // The page of child i of the node at page p, and where its pointer stands.
    uint8_t* childPointer(uint32_t p, uint32_t item, uint32_t i) { return page(p) + 8 + i * item; }
    uint32_t child(uint32_t p, uint32_t item, uint32_t i) { return le32(childPointer(p, item, i)); }
};

struct Tag {
    uint32_t header, root, item;
};
Tag tagOf(const fs::path& dbf, const std::string& name) {
    auto file = db::DbfFile::open(dbf, db::OpenMode::ReadOnly);
    auto ix = db::MdxIndex::open(*db::MdxIndex::pathFor(dbf), *file, false);
    const auto& t = ix->tag(static_cast<size_t>(ix->findTag(name)));
    return {t.headerPage, t.rootPage, t.itemLength};
}

void setLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

struct Damage {
    const char* what;
    std::function<void(const fs::path& dbf)> spoil;
};

std::vector<Damage> damages() {
    return {
        {"a child pointer into another tag's tree",
         [](const fs::path& dbf) {
             const Tag mor = tagOf(dbf, "MOR"), grnr = tagOf(dbf, "GRNR");
             MdxBytes m(dbf.parent_path() / "KESP01.MDX");
             setLe32(m.childPointer(mor.root, mor.item, 3), m.child(grnr.root, grnr.item, 10));
             m.save();
         }},
        {"a child pointer onto another tag's header",
         [](const fs::path& dbf) {
             const Tag mor = tagOf(dbf, "MOR"), dato = tagOf(dbf, "DATO");
             MdxBytes m(dbf.parent_path() / "KESP01.MDX");
             setLe32(m.childPointer(mor.root, mor.item, 2), dato.header);
             m.save();
         }},
        {"flipped bits in a leaf",
         [](const fs::path& dbf) {
             const Tag mor = tagOf(dbf, "MOR");
             MdxBytes m(dbf.parent_path() / "KESP01.MDX");
             uint8_t* leaf = m.page(m.child(mor.root, mor.item, 2));
             leaf[8 + 5 * mor.item + 4] ^= 0x07;  // entry 5's exponent byte: another power of ten
             m.save();
         }},
    };
}

// The MOR order of the open table: every row ascending by key, ties in record order; the rows.
size_t walkMor(Form& form) {
    db::TTable& t = form.table;
    t.setIndexName("MOR");
    double prev = -1e300;
    uint32_t prevRecno = 0;
    size_t rows = 0;
    for (t.First(); !t.Eof(); t.Next(), ++rows) {
        const double k = form.mor.AsFloat();
        EXPECT_TRUE(k > prev || (k == prev && t.RecNo() > prevRecno)) << "row " << rows;
        prev = k;
        prevRecno = t.RecNo();
    }
    return rows;
}

std::vector<std::string> problemsOf(const fs::path& dbf) {
    auto file = db::DbfFile::open(dbf, db::OpenMode::ReadOnly);
    auto ix = db::MdxIndex::open(*db::MdxIndex::pathFor(dbf), *file, false);
    return ix->verify(*file);
}

TEST(IndexDamagedTag, ADamagedTagThatStillReadsIsBuiltAnewAtItsFirstUseOnAWritableTable) {
    for (const Damage& c : damages()) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const auto path = tableWithTags(dir);
        c.spoil(path);
        ASSERT_FALSE(problemsOf(path).empty());
        Form form(path);
        form.table.Open();
        EXPECT_EQ(walkMor(form), static_cast<size_t>(kRecords));
        EXPECT_EQ(problemsOf(path), std::vector<std::string>{});
        // Kept up from here on.
        form.table.MoveToRow(100);
        form.table.Edit();
        form.mor.setAsFloat(-1);
        form.table.Post();
        EXPECT_EQ(walkMor(form), static_cast<size_t>(kRecords));
        EXPECT_EQ(db::checkTableFile(path), std::vector<std::string>{});
    }
}

TEST(IndexDamagedTag, ADamagedTagOnATableThatCannotBeWrittenFailsItsWalkNamingTheTag) {
    for (const Damage& c : damages()) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const auto path = tableWithTags(dir);
        c.spoil(path);
        testsupport::NoWrites ops;
        Form form(path);
        form.table.setOptions(ops.options());
        form.table.Open();
        EXPECT_FALSE(form.table.CanModify());
        try {
            walkMor(form);
            ADD_FAILURE() << "the damaged tag was walked to its end";
        } catch (const db::EDatabaseError& e) {
            EXPECT_EQ(e.kind(), db::ErrorKind::Damaged) << e.what();
            EXPECT_NE(std::string(e.what()).find("indeksen MOR"), std::string::npos) << e.what();
        }
        // The other tags are whole and still serve.
        form.table.setIndexName("DATO");
        size_t rows = 0;
        for (form.table.First(); !form.table.Eof(); form.table.Next()) ++rows;
        EXPECT_EQ(rows, static_cast<size_t>(kRecords));
    }
}

TEST(IndexDamagedTag, NoWriteKeepsATagFoundDamagedUntilItIsBuiltAnew) {
    testsupport::TempDir dir;
    const auto path = tableWithTags(dir);
    damages()[0].spoil(path);
    auto file = db::DbfFile::open(path, db::OpenMode::Shared);
    auto ix = db::MdxIndex::open(*db::MdxIndex::pathFor(path), *file, true);
    file->setWriteHook(ix.get());
    // Walked without a way to build it anew: the damage is found and named.
    auto walk = ix->walk(static_cast<size_t>(ix->findTag("MOR")));
    walk->beginBatch();
    EXPECT_THROW(
        {
            while (walk->next()) {
            }
        },
        db::EDatabaseError);
    walk->endBatch();
    // The next keyed write builds the tags anew first, under the header lock, and keeps them from there.
    const auto rec = recordOf(*file, {{"GRNR", 9999.0}, {"MOR", 5.0}, {"DATO", DateValue{37000}}});
    file->appendRecord(rec.data());
    EXPECT_EQ(problemsOf(path), std::vector<std::string>{});
}

}  // namespace
