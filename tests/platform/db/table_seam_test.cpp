// Each table goes to the system through the calls it was opened with, and only through them: its file, its
// index, the lookups that find it, the check of it and the temporary files of a tag build. Two tables in one
// process may have different calls.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/db/check.h"
#include "platform/db/mdx_index.h"
#include "platform/db/paths.h"
#include "platform/db/tag_sort.h"
#include "support/fileops_override.h"
#include "table_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace tablefixture;

// Calls that say what they were asked, fail what a test sets them to fail, and answer the environment
// lookups a test gives.
class Watch : public testsupport::FileOpsOverride {
  public:
    explicit Watch(std::string ending = ".MDX") : FileOpsOverride(std::move(ending)) {}
    std::vector<std::string> opened;  // every path opened, whether it opened or not
    std::vector<std::string> listed;
    std::vector<std::string> asked;                               // environment variables looked up
    std::map<std::string, std::string> environ;                   // answers to them
    std::map<std::string, std::vector<std::string>> directories;  // listings given in place of the disk's
    int openErrno = 0;                                            // every open fails with it
    bool fullDisk = false;                                        // every write fails: ENOSPC
    bool failFileIdentity = false;  // asking what a file with the ending is fails: EIO
    size_t fileIdentities = 0;      // times a file with the ending was asked what it is
    size_t maps = 0;
    size_t writeBacks = 0;

    int open(const char* path, int flags, mode_t mode) override {
        opened.emplace_back(path);
        if (openErrno) {
            errno = openErrno;
            return -1;
        }
        return FileOpsOverride::open(path, flags, mode);
    }
    ssize_t pwrite(int fd, const void* buf, size_t len, uint64_t offset) override {
        if (fullDisk) {
            errno = ENOSPC;
            return -1;
        }
        return FileOpsOverride::pwrite(fd, buf, len, offset);
    }
    int identity(int fd, db::FileIdentity& out) override {
        if (ofThatFile(fd)) {
            ++fileIdentities;
            if (failFileIdentity) {
                errno = EIO;
                return -1;
            }
        }
        return FileOpsOverride::identity(fd, out);
    }
    int startWriteBack(int fd, uint64_t offset, uint64_t len) override {
        ++writeBacks;
        return db::FileOps::startWriteBack(fd, offset, len);
    }
    const uint8_t* map(int fd, uint64_t len) override {
        ++maps;
        return FileOpsOverride::map(fd, len);
    }
    int listDirectory(const char* dir, std::vector<std::string>& names) override {
        listed.emplace_back(dir);
        if (const auto it = directories.find(dir); it != directories.end()) {
            names = it->second;
            return 0;
        }
        return FileOpsOverride::listDirectory(dir, names);
    }
    const char* environment(const char* name) override {
        asked.emplace_back(name);
        if (const auto it = environ.find(name); it != environ.end()) return it->second.c_str();
        return FileOpsOverride::environment(name);
    }
};

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(TableSeam, TwoTablesInOneProcessEachGoThroughTheCallsTheyWereOpenedWith) {
    testsupport::TempDir full, fine;
    const auto a = tableWithTags(full.path(), 20, 5, {"MOR"});
    const auto b = tableWithTags(fine.path(), 20, 5, {"MOR"});
    Watch disk;
    Form onFullDisk(a);
    onFullDisk.table.setOptions(disk.options());
    onFullDisk.table.Open();
    Form onGoodDisk(b);
    onGoodDisk.table.Open();
    EXPECT_EQ(onGoodDisk.table.Options().fileOps, &db::systemFileOps());

    disk.fullDisk = true;
    onFullDisk.table.Edit();
    onFullDisk.mor.setAsFloat(99);
    onGoodDisk.table.Edit();
    onGoodDisk.mor.setAsFloat(99);
    try {
        onFullDisk.table.Post();
        ADD_FAILURE() << "posted on the full disk";
    } catch (const db::EDatabaseError& e) {
        EXPECT_EQ(e.kind(), db::ErrorKind::IO);
        EXPECT_NE(std::string(e.what()).find("disken er full"), std::string::npos) << e.what();
    }
    onGoodDisk.table.Post();
    onFullDisk.table.Cancel();
    disk.fullDisk = false;

    // The other table's record is on disk, this one's is not; the calls saw this table's files alone, the
    // index among them, and kept them after Close for the next Open.
    const auto morOfFirst = [](const fs::path& p) {
        auto f = db::DbfFile::open(p, db::OpenMode::ReadOnly);
        return f->decode(static_cast<size_t>(f->fieldIndex("MOR")), f->record(1));
    };
    EXPECT_EQ(morOfFirst(b), db::Value(99.0));
    EXPECT_EQ(morOfFirst(a), db::Value(0.0));
    EXPECT_TRUE(contains(disk.opened, a.string()));
    EXPECT_TRUE(contains(disk.opened, (full / "KESP01.MDX").string()));
    for (const std::string& p : disk.opened) EXPECT_EQ(fs::path(p).parent_path(), full.path()) << p;
    EXPECT_THROW(onFullDisk.table.setOptions({}), db::EDatabaseError) << "set while open";
    onFullDisk.table.Close();
    EXPECT_EQ(onFullDisk.table.Options().fileOps, &disk);
}

TEST(TableSeam, TheIndexAsksTheTablesCallsWhatItsFileIs) {
    testsupport::TempDir dir;
    const auto path = tableWithTags(dir.path(), 20, 5, {"MOR"});
    Watch calls(".MDX");
    {
        auto file = db::DbfFile::open(path, db::OpenMode::Shared, calls.options());
        auto ix = db::MdxIndex::open(*db::MdxIndex::pathFor(path, calls), *file, false);
        EXPECT_GT(calls.fileIdentities, 0u) << "opening and loading the index";
        const size_t before = calls.fileIdentities;
        auto order = ix->walk(0);
        std::vector<uint32_t> recnos;
        while (const auto r = order->next()) recnos.push_back(*r);
        EXPECT_EQ(recnos.size(), 20u);
        EXPECT_GT(calls.fileIdentities, before) << "a walk's check for pages gone stale";

        calls.failFileIdentity = true;
        try {
            db::MdxIndex::open(dir / "KESP01.MDX", *file, false);
            ADD_FAILURE() << "opened";
        } catch (const db::EDatabaseError& e) {
            EXPECT_EQ(e.kind(), db::ErrorKind::IO);
            EXPECT_EQ(std::string(e.what()),
                      "Indeksfilen KESP01.MDX kan ikke åpnes: lese- eller skrivefeil på disken.");
        }
    }
    // A table opened with those calls opens without the index it cannot read; one opened without them has it.
    Form failing(path);
    failing.table.setOptions(calls.options());
    failing.table.Open();
    EXPECT_TRUE(failing.table.IndexNames().empty());
    Form plain(path);
    plain.table.Open();
    EXPECT_EQ(plain.table.IndexNames(), std::vector<std::string>{"MOR"});
}

TEST(TableSeam, TheDriveAndTheDirectoriesThatFindATableAreLookedUpThroughItsCalls) {
    testsupport::TempDir drive;
    fs::create_directory(drive / "Data");
    makeTable(drive / "Data" / "kesp01.dbf", {{{"GRNR", 1.0}}});
    // The process's own environment points elsewhere: only the table's calls know where drive K is.
    const char* was = std::getenv("KESP_K_DRIVE");
    const std::string saved = was ? was : "";
    ::setenv("KESP_K_DRIVE", (drive / "finnesikke").c_str(), 1);
    Watch calls;
    calls.environ["KESP_K_DRIVE"] = drive.path().string();
    Form form(drive / "Data" / "kesp01.dbf");
    form.table.setDatabaseName("K:\\DATA");
    form.table.setTableName("KESP01");
    form.table.setOptions(calls.options());
    form.table.Open();
    EXPECT_EQ(form.table.FilePath(), drive / "Data" / "kesp01.dbf");
    EXPECT_TRUE(contains(calls.asked, "KESP_K_DRIVE"));
    EXPECT_TRUE(contains(calls.listed, drive.path().string())) << "DATA found as Data";
    EXPECT_TRUE(contains(calls.listed, (drive / "Data").string())) << "KESP01.DBF found as kesp01.dbf";
    Form plain(drive / "Data" / "kesp01.dbf");
    plain.table.setDatabaseName("K:\\DATA");
    plain.table.setTableName("KESP01");
    EXPECT_THROW(plain.table.Open(), db::EDatabaseError);
    if (was)
        ::setenv("KESP_K_DRIVE", saved.c_str(), 1);
    else
        ::unsetenv("KESP_K_DRIVE");

    // A name is found in the listing the calls give, whatever the disk holds.
    calls.directories["/ingen/slik/mappe"] = {"Kesp01.Dbf", "KESP02.DBF"};
    EXPECT_EQ(db::findCaseInsensitive("/ingen/slik/mappe", "KESP01.DBF", calls),
              fs::path("/ingen/slik/mappe/Kesp01.Dbf"));
    EXPECT_EQ(db::findCaseInsensitive("/ingen/slik/mappe", "KESP01.DBF"), std::nullopt);
}

TEST(TableSeam, TheCheckOfATableAndItsMappingGoThroughTheCallsGiven) {
    testsupport::TempDir dir;
    const auto path = makeTable(dir / "KESP01.DBF", {{{"GRNR", 1.0}}, {{"GRNR", 2.0}}});
    Watch calls;
    calls.openErrno = EIO;
    EXPECT_EQ(
        db::checkTableFile(path, calls.options()),
        std::vector<std::string>{"Tabellen KESP01.DBF kan ikke åpnes: lese- eller skrivefeil på disken."});
    EXPECT_EQ(db::checkTableFile(path), std::vector<std::string>{});
    calls.openErrno = 0;

    // The system's calls map the file and serve records in place; calls that map nothing are asked, and every
    // read goes through them.
    uint32_t n = 0;
    auto mapped = db::DbfFile::open(path, db::OpenMode::Shared);
    EXPECT_NE(mapped->recordsInPlace(1, 2, n), nullptr);
    EXPECT_EQ(n, 2u);
    auto unmapped = db::DbfFile::open(path, db::OpenMode::Shared, calls.options());
    EXPECT_GT(calls.maps, 0u);
    EXPECT_EQ(unmapped->recordsInPlace(1, 2, n), nullptr);
    EXPECT_EQ(unmapped->decode(0, unmapped->record(2)), db::Value(2.0));
}

TEST(TableSeam, ATagBuildsRunsGoWhereTheCallsSayTheTemporaryDirectoryIs) {
    testsupport::TempDir dir;
    db::mdx::TagInfo t;
    t.name = "T";
    t.keyType = 'C';
    t.keyLength = 4;
    t.keyFormat = 0x10;
    Watch calls;
    calls.environ["TMPDIR"] = dir.path().string();
    {
        // The index's own folder will not take them.
        db::mdx::EntrySorter sorter(t, dir / "finnesikke", calls, 300, 1000);
        for (uint32_t r = 1; r <= 1000; ++r) {
            const uint8_t key[4] = {'A', static_cast<uint8_t>('A' + r % 26), ' ', ' '};
            sorter.add(key, r);
        }
        uint8_t key[4];
        uint32_t recno = 0, given = 0;
        while (sorter.next(key, recno)) ++given;
        EXPECT_EQ(given, 1000u);
        EXPECT_GT(sorter.runsWritten(), 1u);
    }
    EXPECT_TRUE(contains(calls.asked, "TMPDIR"));
    EXPECT_EQ(calls.opened, (std::vector<std::string>{(dir / "finnesikke").string(), dir.path().string()}));
}

TEST(TableSeam, ALargeTagBuildAsksTheTablesCallsToStartTheDiskEarly) {
    testsupport::TempDir dir;
    const auto path = tableWithTags(dir.path(), 100000, 500, {});
    Watch calls;
    Form form(path);
    form.table.setExclusive(true);
    form.table.setOptions(calls.options());
    form.table.Open();
    form.table.AddIndex("MOR", "MOR", {});
    EXPECT_GT(calls.writeBacks, 0u) << "a tag of megabytes";
    form.table.Close();
    EXPECT_EQ(db::checkTableFile(path), std::vector<std::string>{});
}

}  // namespace
