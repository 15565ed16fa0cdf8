// The index file's reads and writes go through the same loops as the table's: a disk that takes nothing and
// a file cut short are named, never waited on or read past.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/check.h"
#include "platform/db/fileops.h"
#include "platform/db/mdx_index.h"
#include "support/fileops_override.h"
#include "table_fixture.h"

namespace {

using namespace tablefixture;

// Writes to the index file report that nothing was written, as a full network drive may.
class IndexTakesNothing : public testsupport::FileOpsOverride {
  public:
    IndexTakesNothing() : FileOpsOverride(".MDX") {}
    bool on = false;
    ssize_t pwrite(int fd, const void* buf, size_t len, uint64_t offset) override {
        if (on && ofThatFile(fd)) return 0;
        return db::FileOps::pwrite(fd, buf, len, offset);
    }
};

std::filesystem::path tableWithMorTag(const testsupport::TempDir& dir) {
    const auto path =
        makeTable(dir / "KESP01.DBF", {{{"GRNR", 1.0}, {"MOR", 12.0}}, {{"GRNR", 2.0}, {"MOR", 3.0}}});
    auto file = db::DbfFile::open(path, db::OpenMode::Exclusive);
    auto ix = db::MdxIndex::create(dir / "KESP01.MDX", *file);
    ix->addTag("MOR", file->fieldIndex("MOR"), *file);
    file->markProductionIndex(file->fieldIndex("MOR"));
    return path;
}

TEST(IndexIo, AnIndexWriteThatTakesNothingIsAFullDiskAndThePostFails) {
    testsupport::TempDir dir;
    const auto path = tableWithMorTag(dir);
    IndexTakesNothing ops;
    Form form(path);
    db::TTable& t = form.table;
    t.setOptions(ops.options());
    t.Open();
    t.Edit();
    form.mor.setAsFloat(77);
    ops.on = true;
    try {
        t.Post();
        ADD_FAILURE() << "posted";
    } catch (const db::EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Indeksfilen KESP01.MDX kan ikke skrives: disken er full.");
    }
    ops.on = false;
    EXPECT_EQ(t.State(), db::TDataSetState::dsEdit);
    t.Cancel();
    t.Close();
    EXPECT_EQ(db::checkTableFile(path), std::vector<std::string>{});
}

TEST(IndexIo, AnIndexFileOneByteShortOfItsHeaderIsDamagedAndTheTableOpensWithoutIt) {
    testsupport::TempDir dir;
    const auto path = tableWithMorTag(dir);
    const auto mdx = dir / "KESP01.MDX";
    std::filesystem::resize_file(mdx, std::filesystem::file_size(mdx) - 1);
    Form form(path);
    form.table.Open();
    EXPECT_TRUE(form.table.IndexNames().empty());
    const auto problems = db::checkTableFile(path);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("Indeksfilen KESP01.MDX er skadet: filen er kortere enn hodet sier"),
              std::string::npos)
        << problems[0];
}

}  // namespace
