// The report's -o never replaces a table or an index, whatever the target is called and however it is
// linked: one line on stderr, status 2, the register untouched.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/dbffile.h"
#include "platform/db/mdx_index.h"
#include "support/tempdir.h"
#include "tests/tools/report_fixture.h"
#include "tests/tools/run_tool.h"

namespace {

namespace fs = std::filesystem;

// KESP01.DBF with its production index, and KESP02.DBF.
void writeRegister(const fs::path& dir) {
    for (const char* name : {"KESP01.DBF", "KESP02.DBF"})
        reportfix::writeTable(
            dir / name,
            {reportfix::Rec{{{"GRNR", 1.0}, {"MOR", 140.0}, {"DATO", reportfix::day(2001, 3, 2)}}}});
    // The index is built from the finished table: first the file, then a tag on MOR, and last the
    // mark in the table that it has a production index.
    auto file = db::DbfFile::open(dir / "KESP01.DBF", db::OpenMode::Exclusive);
    auto ix = db::MdxIndex::create(dir / "KESP01.MDX", *file);
    ix->addTag("MOR", file->fieldIndex("MOR"), *file);
    file->markProductionIndex(file->fieldIndex("MOR"));
}

// Bare file names, sorted because a directory iterator gives them in no particular order. Without
// the sort two listings of the same directory could differ.
std::vector<fs::path> listing(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ReportTarget, ATableOrAnIndexIsNeverReplacedByThePage) {
    struct Case {
        const char* what;
        // A function rather than a path, since each case gets a fresh directory and its link or
        // copy can only be made once the register is there.
        std::function<fs::path(const fs::path& dir)> target;  // made in dir; what -o names
    };
    const Case cases[] = {
        {"the table's own index", [](const fs::path& d) { return d / "KESP01.MDX"; }},
        {"another year's table", [](const fs::path& d) { return d / "KESP02.DBF"; }},
        {"a link to the table, named as a page",
         [](const fs::path& d) {
             // A relative link is resolved from the directory it stands in, so it reaches the
             // table beside it.
             fs::create_symlink("KESP01.DBF", d / "rapport.html");
             return d / "rapport.html";
         }},
        {"a second name of the table",
         [](const fs::path& d) {
             // A hard link is an equal name for the same file. There is no link to follow, so
             // comparing resolved paths would not show that this is the table.
             fs::create_hard_link(d / "KESP01.DBF", d / "rapport.html");
             return d / "rapport.html";
         }},
        {"a link to another year's table",
         [](const fs::path& d) {
             // In the run on KESP01.DBF alone this table is not the one being read, so a
             // comparison with the input file is not enough to refuse it.
             fs::create_symlink("KESP02.DBF", d / "rapport.html");
             return d / "rapport.html";
         }},
        {"a copy of a table under another name",
         [](const fs::path& d) {
             // A copy is a file of its own and its name is not a table's, so only its contents can
             // tell what it is. The same goes for the copied index below, which even carries a
             // page's extension.
             fs::copy_file(d / "KESP02.DBF", d / "KESP02.BAK");
             return d / "KESP02.BAK";
         }},
        {"a copy of the index under another name",
         [](const fs::path& d) {
             fs::copy_file(d / "KESP01.MDX", d / "indeks.html");
             return d / "indeks.html";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        writeRegister(dir.path());
        const fs::path target = c.target(dir.path());
        // Taken after the target is made, so the link or copy itself is among the files that must
        // come through unchanged.
        const auto before = listing(dir.path());
        std::vector<std::string> bytes;
        for (const auto& f : before) bytes.push_back(toolrun::slurp(dir / f.string()));
        // Both ways of running the tool, on one table and on the directory of years, must refuse
        // the same target with the same message.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{(dir / "KESP01.DBF").string(), "-o", target.string()},
              std::vector<std::string>{"--år", dir.path().string(), "-o", target.string()}}) {
            const auto r = toolrun::run(KESP_RAPPORT_TOOL, args, dir.path());
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_EQ(toolrun::lineCount(r.err), 1u) << r.err;
            EXPECT_NE(r.err.find("kan ikke skrives over "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(target.string()), std::string::npos) << r.err;
            EXPECT_TRUE(r.out.empty());
        }
        // These two are not part of the register and would make the listings differ. With them
        // gone, the comparison also catches a temporary file left by the tool.
        fs::remove(dir / "tool.out"), fs::remove(dir / "tool.err");
        EXPECT_EQ(listing(dir.path()), before);
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(toolrun::slurp(dir / before[i].string()), bytes[i]) << before[i];
        // Reading through a link gives the table's bytes either way, so the target itself is
        // looked at once more.
        EXPECT_TRUE(fs::is_symlink(target) || fs::is_regular_file(target));
    }
}

TEST(ReportTarget, AnEarlierPageIsReplaced) {
    testsupport::TempDir dir;
    writeRegister(dir.path());
    // The stream is a temporary, closed at the end of this statement, so the old page is complete
    // on disk before the tool starts.
    std::ofstream(dir / "rapport.html") << "<!DOCTYPE html><p>i fjor</p>\n";
    const auto r =
        toolrun::run(KESP_RAPPORT_TOOL,
                     {(dir / "KESP01.DBF").string(), "-o", (dir / "rapport.html").string()}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string page = toolrun::slurp(dir / "rapport.html");
    // The old text must be gone altogether, which would fail if the new page were appended to the
    // earlier one.
    EXPECT_EQ(page.find("i fjor"), std::string::npos);
    EXPECT_NE(page.find("<html"), std::string::npos);
}

}  // namespace
