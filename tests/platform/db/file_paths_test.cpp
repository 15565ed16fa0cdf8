// Table names and Windows database directories on a case-sensitive file system.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/db/dbffile.h"
#include "platform/db/paths.h"
#include "support/tempdir.h"

namespace {

using namespace db;

void touch(const std::filesystem::path& p) {
    std::ofstream(p) << "x";
}

TEST(FilePaths, FindsTableNamesIgnoringCase) {
    testsupport::TempDir dir;
    touch(dir / "kesp01.dbf");
    touch(dir / "KESP02.DBF");
    touch(dir / "Kesp03.Dbf");
    EXPECT_EQ(findCaseInsensitive(dir.path(), "KESP01.DBF"), dir / "kesp01.dbf");
    EXPECT_EQ(findCaseInsensitive(dir.path(), "KESP02.DBF"), dir / "KESP02.DBF");
    EXPECT_EQ(findCaseInsensitive(dir.path(), "kesp03.DBF"), dir / "Kesp03.Dbf");
    EXPECT_EQ(findCaseInsensitive(dir.path(), "KESP04.DBF"), std::nullopt);
    EXPECT_EQ(findCaseInsensitive(dir / "finnesikke", "KESP01.DBF"), std::nullopt);
    EXPECT_EQ(findCaseInsensitive(dir.path(), "KESP01"), std::nullopt) << "the whole name must match";
}

TEST(FilePaths, EmptyDirectoryIsTheWorkingDirectory) {
    testsupport::TempDir dir;
    touch(dir / "kesp01.dbf");
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(resolveDatabaseDir(""), std::filesystem::path());
    EXPECT_EQ(findCaseInsensitive(resolveDatabaseDir(""), "KESP01.DBF"), std::filesystem::path("kesp01.dbf"));
    std::filesystem::current_path(old);
}

TEST(FilePaths, DriveLettersMapToTheirMountPoints) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "VoruDoru" / "Gamle");
    ::setenv("KESP_K_DRIVE", dir.path().c_str(), 1);
    EXPECT_EQ(resolveDatabaseDir("K:\\VORUDORU"), dir / "VoruDoru");
    EXPECT_EQ(resolveDatabaseDir("k:\\vorudoru\\GAMLE\\"), dir / "VoruDoru" / "Gamle");
    EXPECT_EQ(resolveDatabaseDir("K:/VORUDORU"), dir / "VoruDoru");
    // a missing component stays as written, so that the opening's error names it
    EXPECT_EQ(resolveDatabaseDir("K:\\VORUDORU\\NYE\\Mer"), dir / "VoruDoru" / "NYE" / "Mer");
    EXPECT_EQ(resolveDatabaseDir("K:\\"), dir.path());
    ::unsetenv("KESP_K_DRIVE");
    EXPECT_EQ(resolveDatabaseDir("K:\\VORUDORU"), std::filesystem::path("/mnt/k/VORUDORU"));
    EXPECT_EQ(resolveDatabaseDir("Q:\\DATA"), std::filesystem::path("/mnt/q/DATA"));
}

TEST(FilePaths, PlainPathsAreResolvedTooIgnoringCase) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "Data");
    EXPECT_EQ(resolveDatabaseDir((dir.path() / "DATA").string()), dir / "Data");
    EXPECT_EQ(resolveDatabaseDir(dir.path().string() + "\\data"), dir / "Data");
}

}  // namespace
