// The production index's life cycle as the files see it: the order of marks, locks, writes and syncs of a
// keyed post, what a walk holds while it reads pages, what a rebuild leaves, and the header fields other
// dBase programs read the file by.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/db/fileops.h"
#include "platform/db/mdx_index.h"
#include "support/fileops_override.h"
#include "table_fixture.h"
#include "tests/platform/db/file_process.h"

namespace {

namespace fs = std::filesystem;
using namespace tablefixture;
using db::DateValue;

fs::path tableWithTags(const testsupport::TempDir& dir, int records = 200) {
    return tablefixture::tableWithTags(dir.path(), records, 300, {"MOR", "DATO"});
}

std::vector<uint8_t> bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every call on the table and index files in order, each marked with its file: "D" the table, "M" the index.
class Journal : public testsupport::FileOpsOverride {
  public:
    struct Call {
        char file;  // 'D' or 'M'
        char kind;  // 'W' write, 'R' read, 'S' sync, 'L' lock
        uint64_t offset = 0;
        short lockType = 0;
    };
    std::vector<Call> calls;

    int open(const char* path, int flags, mode_t mode) override {
        const int fd = FileOpsOverride::open(path, flags, mode);
        const std::string p(path);
        if (fd >= 0) files_.push_back({fd, p.size() > 4 && p.substr(p.size() - 4) == ".MDX" ? 'M' : 'D'});
        return fd;
    }
    int close(int fd) override {
        std::erase_if(files_, [fd](const auto& f) { return f.first == fd; });
        return FileOpsOverride::close(fd);
    }
    ssize_t pwrite(int fd, const void* buf, size_t len, uint64_t offset) override {
        calls.push_back({fileOf(fd), 'W', offset});
        return db::FileOps::pwrite(fd, buf, len, offset);
    }
    ssize_t pread(int fd, void* buf, size_t len, uint64_t offset) override {
        calls.push_back({fileOf(fd), 'R', offset});
        return db::FileOps::pread(fd, buf, len, offset);
    }
    int sync(int fd) override {
        calls.push_back({fileOf(fd), 'S'});
        return db::FileOps::sync(fd);
    }
    int lock(int fd, uint64_t offset, short type) override {
        const int r = db::FileOps::lock(fd, offset, type);
        if (r == 0) calls.push_back({fileOf(fd), 'L', offset, type});
        return r;
    }

  private:
    char fileOf(int fd) const {
        for (const auto& [f, kind] : files_)
            if (f == fd) return kind;
        return '?';
    }
    std::vector<std::pair<int, char>> files_;
};

size_t firstIndex(const std::vector<Journal::Call>& calls,
                  const std::function<bool(const Journal::Call&)>& is) {
    for (size_t i = 0; i < calls.size(); ++i)
        if (is(calls[i])) return i;
    return SIZE_MAX;
}

// Whether another process can take the index's write lock now.
bool indexLockFreeElsewhere(const fs::path& mdx) {
    return fileprocess::run([&] {
               const int fd = ::open(mdx.c_str(), O_RDWR | O_CLOEXEC);
               return fd >= 0 && db::FileOps().lock(fd, db::kLockBase, F_WRLCK) == 0 ? 0 : 1;
           }) == 0;
}

TEST(IndexLifeCycle, AKeyedWriteSyncsTheIndexBeforeTheRecordAndLeavesNoMarkNorLockBehind) {
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "append" : "post");
        testsupport::TempDir dir;
        const auto path = tableWithTags(dir);
        const auto mdx = dir / "KESP01.MDX";
        const uint32_t counterBefore = le32(bytesOf(mdx).data() + 48);
        Journal journal;
        Form form(path);
        form.table.setOptions(journal.options());
        form.table.Open();
        if (append) {
            form.table.Append();
            form.grnr.setAsFloat(9999);
        } else {
            form.table.MoveToRow(9);
            form.table.Edit();
        }
        form.mor.setAsFloat(-7);
        journal.calls.clear();
        form.table.Post();

        const RawHeader h = rawHeader(path);
        const uint64_t record = h.headerLength + static_cast<uint64_t>(append ? 200 : 9) * h.recordLength;
        const auto& c = journal.calls;
        const size_t mark =
            firstIndex(c, [](const auto& x) { return x.file == 'D' && x.kind == 'W' && x.offset == 14; });
        const size_t recordWrite = firstIndex(
            c, [&](const auto& x) { return x.file == 'D' && x.kind == 'W' && x.offset == record; });
        size_t lastIndexSync = SIZE_MAX;
        for (size_t i = 0; i < recordWrite && i < c.size(); ++i)
            if (c[i].file == 'M' && c[i].kind == 'S') lastIndexSync = i;
        ASSERT_NE(recordWrite, SIZE_MAX);
        EXPECT_LT(mark, recordWrite);
        EXPECT_NE(lastIndexSync, SIZE_MAX) << "the index is not on disk before the record is written";
        EXPECT_GT(lastIndexSync, mark);
        // The index written after the mark, and no index page written after the record.
        for (size_t i = recordWrite; i < c.size(); ++i)
            EXPECT_FALSE(c[i].file == 'M' && c[i].kind == 'W' && c[i].offset >= 2048) << "call " << i;

        // Afterwards: the mark is clear, the change counter tells readers, and the index lock is free while
        // the table stays open.
        const auto table = bytesOf(path);
        EXPECT_EQ(table[14], 0);
        EXPECT_EQ(le32(bytesOf(mdx).data() + 48), counterBefore + 1);
        EXPECT_TRUE(indexLockFreeElsewhere(mdx));
    }
}

TEST(IndexLifeCycle, AWalkReadsTheTagsPagesOnlyUnderTheIndexReadLock) {
    testsupport::TempDir dir;
    const auto path = tableWithTags(dir, 3000);
    Journal journal;
    Form form(path);
    form.table.setOptions(journal.options());
    form.table.Open();
    journal.calls.clear();
    form.table.setIndexName("MOR");
    for (form.table.First(); !form.table.Eof(); form.table.Next()) {
    }
    bool held = false;
    size_t pagesRead = 0;
    for (const auto& x : journal.calls) {
        if (x.file != 'M') continue;
        if (x.kind == 'L' && x.offset == db::kLockBase) held = x.lockType == F_RDLCK;
        if (x.kind == 'R' && x.offset >= 2048) {
            ++pagesRead;
            EXPECT_TRUE(held) << "page at " << x.offset << " read without the read lock";
        }
    }
    EXPECT_GT(pagesRead, 1u);
    EXPECT_FALSE(held);  // and let go at the end
}

TEST(IndexLifeCycle, ARebuildLeavesTheFileAsLargeAsItsTagsNeed) {
    testsupport::TempDir dir;
    const auto path = tableWithTags(dir, 3000);
    const auto mdx = dir / "KESP01.MDX";
    std::vector<uintmax_t> sizes;
    for (int round = 0; round < 3; ++round) {
        setHeaderByte(path, 14, 1);  // a write that did not finish, whose writer is gone: built anew
        Form form(path);
        form.table.Open();
        EXPECT_EQ(bytesOf(path)[14], 0);
        sizes.push_back(fs::file_size(mdx));
    }
    EXPECT_EQ(sizes[1], sizes[0]);
    EXPECT_EQ(sizes[2], sizes[0]);
    // Two tags of 3000 keys: 48 and 36 leaves and a root each, two tag headers and the file header.
    EXPECT_LE(sizes[0], (4u + 2 * (2 + 48 + 1 + 36 + 1)) * 512u + 1024u);
}

TEST(IndexLifeCycle, TheIndexFileHeaderHoldsWhatOtherProgramsReadItBy) {
    testsupport::TempDir dir;
    const auto path = tableWithTags(dir);
    const auto b = bytesOf(dir / "KESP01.MDX");
    ASSERT_GE(b.size(), 4096u);
    EXPECT_EQ(b[0], 2);                                                                 // version
    EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 11), std::string("KESP01\0", 7));  // the table's name
    EXPECT_EQ(le16(&b[20]), 2u);                                                        // pages a block
    EXPECT_EQ(le16(&b[22]), 1024u);                                                     // bytes a block
    EXPECT_EQ(b[24], 1);                                                                // production index
    EXPECT_EQ(b[25], 48);                      // entries of the tag table
    EXPECT_EQ(b[26], 32);                      // bytes an entry
    EXPECT_EQ(le16(&b[28]), 2u);               // tags in use
    EXPECT_EQ(le32(&b[32]) * 512u, b.size());  // pages in the file
    const uint8_t* mor = &b[544];
    EXPECT_EQ(std::string(mor + 4, mor + 7), "MOR");
    EXPECT_EQ(mor[15], 0x10);  // a field key
    EXPECT_EQ(mor[19], 0x02);
    EXPECT_EQ(mor[20], 'N');
    const uint8_t* th = &b[static_cast<size_t>(le32(mor)) * 512];
    EXPECT_EQ(th[8], 0x10);
    EXPECT_EQ(th[9], 'N');
    EXPECT_EQ(th[11], 0x1B);
    EXPECT_EQ(le16(th + 12), 12u);  // key length
    EXPECT_EQ(le16(th + 14), 63u);  // keys a node: (1024 - 12) / 16
    EXPECT_EQ(le16(th + 18), 16u);  // bytes an entry
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(th + 24), 3), "MOR");
    const uint8_t* dato = &b[544 + 32];
    EXPECT_EQ(dato[20], 'D');
    // The table's header names its production index.
    EXPECT_EQ(bytesOf(path)[28], 1);
}

}  // namespace
