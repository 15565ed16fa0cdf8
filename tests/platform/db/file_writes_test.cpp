// The write paths as the disk sees them: writes and syncs in their order, a full disk, and a file that
// another program replaced, removed or rewrote while we had it open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/db/check.h"
#include "platform/db/dbf_internal.h"
#include "platform/db/dbffile.h"
#include "support/error_message.h"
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
    DbfFile::create(path, 0x03, {{"NAVN", 'C', 10}, {"NR", 'N', 4}});
    auto f = DbfFile::open(path, OpenMode::Shared);
    f->appendRecord(recordOf(*f, "Ola").data());
    f->appendRecord(recordOf(*f, "Kari").data());
    return path;
}

using testsupport::messageOf;

bool contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

TEST(FileWrites, RecordsReachTheDiskBeforeTheHeaderThatCountsOrDatesThem) {
    testsupport::TempDir dir;
    const auto path = twoRecords(dir);
    filefixture::writeFile(path, [&] {
        auto b = filefixture::readFile(path);
        b[1] = 99;  // an old last-change date, so that an edit has the date to write
        return b;
    }());
    fileopsfixture::Recorder rec;
    auto f = DbfFile::open(path, OpenMode::Shared, rec.options());
    const uint64_t hl = f->info().headerLength, rl = f->info().recordLength;
    const std::string sync = " S";
    {
        rec.calls.clear();
        f->writeRecord(2, recordOf(*f, "Per").data());
        // The record, synced; then the header's date, synced.
        EXPECT_EQ(rec.trace(),
                  "W@" + std::to_string(hl + rl) + "+" + std::to_string(rl) + sync + " W@1+3" + sync);
    }
    EXPECT_NE(filefixture::readFile(path)[1], 99) << "the last-change date stayed";
    {
        rec.calls.clear();
        f->writeRecord(1, recordOf(*f, "Pål").data());
        // Today's date is in the header already.
        EXPECT_EQ(rec.trace(), "W@" + std::to_string(hl) + "+" + std::to_string(rl) + sync);
    }
    {
        rec.calls.clear();
        EXPECT_EQ(f->appendRecord(recordOf(*f, "Siri").data()), 3u);
        // Record and end-of-file byte, synced; then count and date, synced.
        EXPECT_EQ(rec.trace(),
                  "W@" + std::to_string(hl + 2 * rl) + "+" + std::to_string(rl + 1) + sync + " W@1+7" + sync);
    }
}

TEST(FileWrites, AFailedAppendLeavesTheFileAsItWas) {
    struct Case {
        std::string what;
        int err;
        bool partial;   // part of the record is written before the write fails
        bool failSync;  // the write goes through, the sync fails
        std::string cause;
    };
    const std::vector<Case> cases = {
        {"disk full after part of the record", ENOSPC, true, false, "kan ikke skrives: disken er full."},
        {"disk full at once", ENOSPC, false, false, "kan ikke skrives: disken er full."},
        {"quota used up", EDQUOT, true, false, "kan ikke skrives: diskkvoten er brukt opp."},
        {"the sync fails", EIO, false, true, "kan ikke lagres på disken: lese- eller skrivefeil på disken."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const auto path = twoRecords(dir);
        const auto before = filefixture::readFile(path);
        struct FailingSync : fileopsfixture::Recorder {
            bool fail = false;
            int err = EIO;
            int sync(int fd) override {
                if (fail) {
                    fail = false;
                    errno = err;
                    return -1;
                }
                return Recorder::sync(fd);
            }
        } ops;
        auto f = DbfFile::open(path, OpenMode::Shared, ops.options());
        const uint64_t end = f->info().headerLength + 2ull * f->info().recordLength;
        {
            ops.failErrno = c.err;
            ops.fail = c.failSync;
            ops.err = c.err;
            // The record's write fails (after part of it, in some cases); the disk has room again after.
            int recordWrites = 0;
            if (!c.failSync)
                ops.writeRule = [&](uint64_t offset, size_t len) -> ssize_t {
                    if (offset < end) return static_cast<ssize_t>(len);
                    ++recordWrites;
                    if (c.partial && recordWrites == 1) return static_cast<ssize_t>(len / 2);
                    if (recordWrites <= (c.partial ? 2 : 1)) return -1;
                    return static_cast<ssize_t>(len);
                };
            const std::string msg = messageOf([&] { f->appendRecord(recordOf(*f, "Siri").data()); });
            EXPECT_TRUE(contains(msg, "Tabellen T.DBF " + c.cause)) << msg;
            ops.writeRule = nullptr;
            ops.fail = false;
        }
        EXPECT_TRUE(filefixture::readFile(path) == before) << "the file was left changed";
        EXPECT_TRUE(checkTableFile(path).empty());
        EXPECT_EQ(f->recordCount(), 2u);
        EXPECT_EQ(f->appendRecord(recordOf(*f, "Siri").data()), 3u);
    }
}

TEST(FileWrites, AnInterruptedReadIsRetriedAndAWriteOfNothingIsAFullDisk) {
    testsupport::TempDir dir;
    const auto path = twoRecords(dir);
    const auto before = filefixture::readFile(path);
    fileopsfixture::Recorder ops;
    ops.interruptedReads = 1;
    auto f = DbfFile::open(path, OpenMode::Shared, ops.options());
    ops.interruptedReads = 1;
    EXPECT_EQ(f->decode(0, f->record(2)), Value(TextValue{"Kari"}));
    ops.interruptedReads = 1;
    auto rec = f->blankRecord();
    f->readFresh(1, rec.data());
    EXPECT_EQ(f->decode(0, rec.data()), Value(TextValue{"Ola"}));

    const uint64_t end = f->info().headerLength + 2 * uint64_t{f->info().recordLength};
    bool wroteNothing = false;
    ops.writeRule = [&](uint64_t offset, size_t len) -> ssize_t {
        if (offset < end || wroteNothing) return static_cast<ssize_t>(len);
        wroteNothing = true;
        return 0;
    };
    const std::string msg = messageOf([&] { f->appendRecord(recordOf(*f, "Siri").data()); });
    EXPECT_TRUE(contains(msg, "Tabellen T.DBF kan ikke skrives: " + systemErrorText(ENOSPC))) << msg;
    ops.writeRule = nullptr;
    EXPECT_TRUE(filefixture::readFile(path) == before) << "a write of nothing counted as written";
    EXPECT_EQ(f->recordCount(), 2u);
}

// A program that skips the header added a record after we opened: our append goes after it, not over it.
TEST(FileWrites, AnAppendGoesPastARecordAnotherProgramAddedUncountedAfterWeOpened) {
    testsupport::TempDir dir;
    const auto path = twoRecords(dir);
    auto f = DbfFile::open(path, OpenMode::Shared);
    ASSERT_EQ(f->recordCount(), 2u);
    const uint64_t end = f->info().headerLength + 2 * uint64_t{f->info().recordLength};
    std::vector<uint8_t> uncounted = recordOf(*f, "Siri");
    uncounted.push_back(0x1A);
    ASSERT_EQ(fileprocess::run([&] {
                  auto b = filefixture::readFile(path);
                  b.resize(end);
                  b.insert(b.end(), uncounted.begin(), uncounted.end());
                  filefixture::writeFile(path, b);
                  return 0;
              }),
              0);
    EXPECT_EQ(f->appendRecord(recordOf(*f, "Per").data()), 4u);
    auto again = DbfFile::open(path, OpenMode::ReadOnly);
    ASSERT_EQ(again->recordCount(), 4u);
    EXPECT_EQ(again->decode(0, again->record(3)), Value(TextValue{"Siri"}));
    EXPECT_EQ(again->decode(0, again->record(4)), Value(TextValue{"Per"}));
    EXPECT_TRUE(checkTableFile(path).empty());
}

TEST(FileWrites, APostIntoAFileThatIsNoLongerTheTableIsRefused) {
    struct Case {
        std::string what;
        std::function<void(const std::filesystem::path&)> other;  // what the other program does
        std::string message;
    };
    const std::string replaced =
        "Tabellen T.DBF er erstattet eller slettet av et annet program og må åpnes på nytt; ingenting er "
        "lagret.";
    const std::vector<Case> cases = {
        {"a new file renamed over it",
         [](const std::filesystem::path& p) {
             const auto fresh = p.parent_path() / "NY.TMP";
             std::filesystem::copy_file(p, fresh);
             std::filesystem::rename(fresh, p);
         },
         replaced},
        {"removed", [](const std::filesystem::path& p) { std::filesystem::remove(p); }, replaced},
        // Ours lives on as the copy kept aside: only the identity of the file at the path tells them apart.
        {"renamed away and a copy put at its path",
         [](const std::filesystem::path& p) {
             const auto kept = p.parent_path() / "T.BAK";
             std::filesystem::rename(p, kept);
             std::filesystem::copy_file(kept, p);
         },
         replaced},
        {"rewritten in place with longer records",
         [](const std::filesystem::path& p) {
             filefixture::Image im;
             im.fields = {{"NAVN", 'C', 20}, {"NR", 'N', 4}};
             im.records = {std::string(25, ' ')};
             filefixture::writeFile(p, im.bytes());
         },
         "Tabellen T.DBF er skrevet om med en annen oppbygning av et annet program og må åpnes på nytt; "
         "ingenting er lagret."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const auto path = twoRecords(dir);
        auto f = DbfFile::open(path, OpenMode::Shared);
        ASSERT_EQ(fileprocess::run([&] {
                      c.other(path);
                      return 0;
                  }),
                  0);
        std::vector<uint8_t> after;
        if (std::filesystem::exists(path)) after = filefixture::readFile(path);
        EXPECT_EQ(messageOf([&] { f->writeRecord(1, recordOf(*f, "Per").data()); }), c.message);
        EXPECT_EQ(messageOf([&] { f->appendRecord(recordOf(*f, "Per").data()); }), c.message);
        if (after.empty())
            EXPECT_FALSE(std::filesystem::exists(path));
        else
            EXPECT_TRUE(filefixture::readFile(path) == after) << "written into the other program's file";
        const auto kept = dir / "T.BAK";
        if (std::filesystem::exists(kept)) {
            EXPECT_TRUE(filefixture::readFile(kept) == filefixture::readFile(path))
                << "written into the file kept aside";
        }
    }
}

TEST(FileWrites, ATableAnotherUserHasOpenIsNotCreatedAnew) {
    testsupport::TempDir dir;
    const auto path = twoRecords(dir);
    const auto before = filefixture::readFile(path);
    auto f = DbfFile::open(path, OpenMode::ReadOnly);
    const int rc = fileprocess::run([&] {
        return messageOf([&] {
                   DbfFile::create(path, 0x03, {{"A", 'C', 3}});
               }) == "Tabellen T.DBF kan ikke opprettes: den er i bruk av en annen bruker."
                   ? 0
                   : 1;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(filefixture::readFile(path) == before);
    f.reset();
    DbfFile::create(path, 0x03, {{"A", 'C', 3}});
    EXPECT_EQ(DbfFile::open(path, OpenMode::Shared)->info().recordLength, 4u);
}

}  // namespace
