// What an opening settles before any record is read: a table that may be read but not written opens for
// reading and says why; an append that a crash cut off is settled so that every reader agrees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "platform/db/check.h"
#include "platform/db/dbffile.h"
#include "support/tempdir.h"
#include "tests/platform/db/file_fixture.h"
#include "tests/platform/db/file_process.h"
#include "tests/platform/db/fileops_fixture.h"

namespace {

using namespace db;

std::vector<uint8_t> recordOf(const DbfFile& f, const std::string& name) {
    auto rec = f.blankRecord();
    f.encode(0, TextValue{name}, rec.data());
    return rec;
}

std::filesystem::path twoRecords(const testsupport::TempDir& dir) {
    const auto path = dir / "T.DBF";
    DbfFile::create(path, 0x03, {{"NAVN", 'C', 10}});
    auto f = DbfFile::open(path, OpenMode::Shared);
    f->appendRecord(recordOf(*f, "Ola").data());
    f->appendRecord(recordOf(*f, "Kari").data());
    return path;
}

// Opening for writing fails as a write-protected file or a read-only drive makes it fail.
struct RefuseWriting : fileopsfixture::Recorder {
    int err;
    explicit RefuseWriting(int e) : err(e) {}
    int open(const char* path, int flags, mode_t mode) override {
        if ((flags & O_ACCMODE) != O_RDONLY) {
            errno = err;
            return -1;
        }
        return Recorder::open(path, flags, mode);
    }
};

TEST(FileOpen, AWriteProtectedTableOpensForReadingAndSaysWhy) {
    const std::vector<std::pair<int, std::string>> cases = {
        {EACCES, "Tabellen T.DBF er åpnet bare for lesing: ingen tilgang."},
        {EPERM, "Tabellen T.DBF er åpnet bare for lesing: ingen tilgang."},
        {EROFS, "Tabellen T.DBF er åpnet bare for lesing: stasjonen er skrivebeskyttet."},
    };
    for (const auto& [err, message] : cases) {
        SCOPED_TRACE(err);
        testsupport::TempDir dir;
        const auto path = twoRecords(dir);
        const auto before = filefixture::readFile(path);
        RefuseWriting ops(err);
        for (OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive}) {
            auto f = DbfFile::open(path, mode, ops.options());
            EXPECT_TRUE(f->readOnly());
            EXPECT_EQ(f->readOnlyReason(), message);
            EXPECT_EQ(f->recordCount(), 2u);
            EXPECT_EQ(f->decode(0, f->record(2)), Value(TextValue{"Kari"}));
            try {
                f->appendRecord(recordOf(*f, "Per").data());
                ADD_FAILURE() << "written";
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(std::string(e.what()), message);
            }
        }
        EXPECT_TRUE(ops.calls.empty()) << ops.trace();
        EXPECT_TRUE(filefixture::readFile(path) == before);
    }
}

TEST(FileOpen, AnAppendCutOffByAKillIsSettledByTheNextOpeningForWriting) {
    struct Case {
        std::string what;
        bool torn;            // killed inside the record's write, else between the record and the header
        uint32_t afterwards;  // records the repaired table holds
    };
    const std::vector<Case> cases = {
        {"killed before the header counted the record", false, 3},
        {"killed halfway through the record", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const auto path = twoRecords(dir);
        const int status = fileprocess::run([&] {
            fileopsfixture::Recorder ops;
            auto f = DbfFile::open(path, OpenMode::Shared, ops.options());
            const uint64_t end = f->info().headerLength + 2ull * f->info().recordLength;
            // Torn: half the record reaches the file, and the process dies before the rest; else it dies as
            // the header is about to count the record.
            ops.writeRule = [&](uint64_t offset, size_t len) -> ssize_t {
                if (c.torn && offset == end) return static_cast<ssize_t>(len / 2);
                if (c.torn && offset > end) ::kill(::getpid(), SIGKILL);
                if (!c.torn && offset < end) ::kill(::getpid(), SIGKILL);
                return static_cast<ssize_t>(len);
            };
            f->appendRecord(recordOf(*f, "Per").data());
            return 0;
        });
        ASSERT_EQ(status, 128 + SIGKILL);
        EXPECT_FALSE(checkTableFile(path).empty()) << "the kill left nothing to settle";
        {
            auto readOnly = DbfFile::open(path, OpenMode::ReadOnly);  // reading settles nothing
            EXPECT_FALSE(checkTableFile(path).empty());
        }
        auto f = DbfFile::open(path, OpenMode::Shared);
        EXPECT_EQ(f->recordCount(), c.afterwards);
        const auto bytes = filefixture::readFile(path);
        const size_t hl = f->info().headerLength, rl = f->info().recordLength;
        EXPECT_EQ(bytes.size(), hl + c.afterwards * rl + 1);
        EXPECT_EQ(bytes.back(), 0x1A);
        EXPECT_EQ(bytes[4], c.afterwards);
        const auto problems = checkTableFile(path);
        EXPECT_TRUE(problems.empty()) << problems.front();
        if (c.afterwards == 3) {
            EXPECT_EQ(f->decode(0, f->record(3)), Value(TextValue{"Per"}));
        }
        EXPECT_EQ(f->appendRecord(recordOf(*f, "Siri").data()), c.afterwards + 1);
    }
}

TEST(FileOpen, ATableTheRepairCannotWriteToStillOpens) {
    testsupport::TempDir dir;
    const auto path = twoRecords(dir);
    auto bytes = filefixture::readFile(path);
    bytes[4] = 1;  // the count lags one behind, and the end-of-file byte is missing
    bytes.pop_back();
    filefixture::writeFile(path, bytes);
    {
        fileopsfixture::Recorder full;
        full.writeRule = [](uint64_t, size_t) -> ssize_t { return -1; };
        auto f = DbfFile::open(path, OpenMode::Shared, full.options());
        EXPECT_FALSE(f->readOnly());
        EXPECT_EQ(f->recordCount(), 2u);
    }
    EXPECT_TRUE(filefixture::readFile(path) == bytes);
    DbfFile::open(path, OpenMode::Shared);
    EXPECT_TRUE(checkTableFile(path).empty());
}

}  // namespace
