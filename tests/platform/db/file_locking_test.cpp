// Sharing a table with other processes: OFD locks for shared and exclusive openings, record locks, and
// appends from two processes at once.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/db/dbffile.h"
#include "support/tempdir.h"
#include "tests/platform/db/file_process.h"

namespace {

using namespace db;

std::filesystem::path makeTable(const testsupport::TempDir& dir, uint32_t records = 3) {
    const auto path = dir / "KESP01.DBF";
    DbfFile::create(path, 0x03, {{"NR", 'N', 6}, {"HVEM", 'N', 2}});
    auto f = DbfFile::open(path, OpenMode::Shared);
    for (uint32_t i = 1; i <= records; ++i) {
        auto rec = f->blankRecord();
        f->encode(0, static_cast<double>(i), rec.data());
        f->appendRecord(rec.data());
    }
    return path;
}

// 0 when the opening succeeds, 1 when it is refused as in use, 2 for any other failure.
int tryOpen(const std::filesystem::path& path, OpenMode mode) {
    try {
        DbfFile::open(path, mode);
        return 0;
    } catch (const EDatabaseError& e) {
        return e.kind() == ErrorKind::InUse ? 1 : 2;
    }
}

TEST(FileLocking, SharedAndExclusiveOpeningsExcludeEachOther) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir);
    struct Case {
        OpenMode held;
        OpenMode wanted;
        int expected;
    };
    const std::vector<Case> cases = {
        {OpenMode::Shared, OpenMode::Shared, 0},      {OpenMode::Shared, OpenMode::Exclusive, 1},
        {OpenMode::Exclusive, OpenMode::Shared, 1},   {OpenMode::Exclusive, OpenMode::Exclusive, 1},
        {OpenMode::Shared, OpenMode::ReadOnly, 0},    {OpenMode::Exclusive, OpenMode::ReadOnly, 1},
        {OpenMode::ReadOnly, OpenMode::Exclusive, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.held)) + "/" +
                     std::to_string(static_cast<int>(c.wanted)));
        auto held = DbfFile::open(path, c.held);
        EXPECT_EQ(fileprocess::run([&] { return tryOpen(path, c.wanted); }), c.expected);
    }
    // and once the holder has closed, the other process gets in
    EXPECT_EQ(fileprocess::run([&] { return tryOpen(path, OpenMode::Exclusive); }), 0);
}

TEST(FileLocking, ARefusedOpeningSaysWhy) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir);
    auto held = DbfFile::open(path, OpenMode::Shared);
    const int rc = fileprocess::run([&] {
        try {
            DbfFile::open(path, OpenMode::Exclusive);
        } catch (const EDatabaseError& e) {
            return std::string(e.what()) ==
                           "Tabellen KESP01.DBF er i bruk av en annen bruker og kan ikke åpnes eksklusivt."
                       ? 0
                       : 3;
        }
        return 4;
    });
    EXPECT_EQ(rc, 0);
}

TEST(FileLocking, ALockedRecordIsRefusedToTheOtherProcess) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir);
    auto f = DbfFile::open(path, OpenMode::Shared);
    ASSERT_TRUE(f->lockRecord(2));
    const auto probe = [&](uint32_t recno) {
        return fileprocess::run(
            [&] { return DbfFile::open(path, OpenMode::Shared)->lockRecord(recno) ? 0 : 1; });
    };
    EXPECT_EQ(probe(2), 1);
    EXPECT_EQ(probe(1), 0);
    EXPECT_EQ(probe(3), 0);
    f->unlockRecord(2);
    EXPECT_EQ(probe(2), 0);
}

TEST(FileLocking, TwoProcessesAppendingAtOnceLoseNothing) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir, 0);
    constexpr int kEach = 200;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> kids;
    for (int who = 1; who <= 2; ++who) {
        kids.push_back(fileprocess::start([&, who] {
            ::close(go[1]);
            char c;
            if (::read(go[0], &c, 1) != 0) return 5;  // wait until the parent lets both loose
            auto f = DbfFile::open(path, OpenMode::Shared);
            for (int i = 1; i <= kEach; ++i) {
                auto rec = f->blankRecord();
                f->encode(0, static_cast<double>(i), rec.data());
                f->encode(1, static_cast<double>(who), rec.data());
                f->appendRecord(rec.data());
            }
            return 0;
        }));
    }
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t k : kids) EXPECT_EQ(fileprocess::wait(k), 0);

    auto f = DbfFile::open(path, OpenMode::Shared);
    ASSERT_EQ(f->recordCount(), 2u * kEach);
    EXPECT_EQ(f->info().headerRecordCount, 2u * kEach);
    EXPECT_EQ(std::filesystem::file_size(path),
              f->info().headerLength + 2u * kEach * f->info().recordLength + 1);
    std::set<std::pair<int, int>> seen;
    for (uint32_t r = 1; r <= f->recordCount(); ++r) {
        const Value nr = f->decode(0, f->record(r)), who = f->decode(1, f->record(r));
        ASSERT_TRUE(std::holds_alternative<double>(nr) && std::holds_alternative<double>(who)) << r;
        seen.emplace(static_cast<int>(std::get<double>(who)), static_cast<int>(std::get<double>(nr)));
    }
    EXPECT_EQ(seen.size(), 2u * kEach) << "every append of both processes, once";
}

}  // namespace
