// kesp-rapport as a process: the page it writes, and what it says about tables it cannot use.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "register/core/record_layout.h"
#include "support/tempdir.h"
#include "tests/tools/report_fixture.h"
#include "tests/tools/run_tool.h"

namespace {

using reportfix::day;
using reportfix::Rec;

// Each test gets a fixture of its own, and so a directory of its own. The tool's captured output
// goes into that same directory, beside the tables and pages, as tool.out and tool.err.
class ReportTool : public ::testing::Test {
  protected:
    testsupport::TempDir tmp;
    // Each call overwrites the two capture files of the one before, so earlier output survives
    // only in its Result. A tool that dies of a signal gives status -1, which matches neither the
    // 0 nor the 2 the tests expect.
    toolrun::Result run(const std::vector<std::string>& args) {
        return toolrun::run(KESP_RAPPORT_TOOL, args, tmp.path());
    }
};

TEST_F(ReportTool, WritesOneSelfContainedPageAndLeavesTheTableAlone) {
    // Both records pair MOR 12 with FAR 201, three days apart, so the page has a repeated pair to
    // report. The amounts of the first agree with each other: 900.0 at 90 percent is 810.0, and
    // the 500.0 delivered is within the 700.0 of UTBYTT.
    const auto table = reportfix::writeTable(
        tmp / "KESP01.DBF",
        {Rec{{{"GRNR", 1.0},
              {"MOR", 12.0},
              {"FAR", 201.0},
              {"DATO", day(2001, 3, 1)},
              {"VOLUM", 900.0},
              {"PBEFRU", 90.0},
              {"FUTBYT", 810.0},
              {"UTBYTT", 700.0},
              {"LEVERT", 500.0},
              {"MOTAKR", db::TextValue{"<script>x</script> & \"Co\""}}}},
         Rec{{{"GRNR", 2.0}, {"MOR", 12.0}, {"FAR", 201.0}, {"DATO", day(2001, 3, 4)}, {"VOLUM", 800.0}}}});
    // Bytes and times are taken before the first run, so the checks at the end cover both ways of
    // running the tool.
    const std::string before = toolrun::slurp(table);
    struct stat st0 {};
    ASSERT_EQ(::stat(table.c_str(), &st0), 0);

    const auto page = tmp / "rapport.html";
    const auto r = run({table.string(), "--dato", "06.03.2001", "-o", page.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const std::string html = toolrun::slurp(page);
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    for (const char* heading :
         {"Til stryking", "Hunnkort", "Dagsvolum", "Hanner og par", "Leveranser", "Kontroll"})
        EXPECT_NE(html.find(std::string("<h2>") + heading + "</h2>"), std::string::npos) << heading;
    // The recipient comes from the table: escaped, never markup.
    EXPECT_NE(html.find("&lt;script&gt;x&lt;/script&gt; &amp; &quot;Co&quot;"), std::string::npos);
    // The escaped recipient holds "&lt;script", which does not match "<script", so a hit here is
    // real markup. Even an xmlns address on the svg would fail on "http:".
    for (const char* external : {"<script", "<link", "<img", "src=", "url(", "http:", "https:"})
        EXPECT_EQ(html.find(external), std::string::npos) << external;
    EXPECT_NE(html.find("<svg"), std::string::npos);
    EXPECT_NE(html.find("Referansedag 06.03.2001"), std::string::npos);
    EXPECT_NE(html.find("par er brukt mer enn én gang"), std::string::npos);

    // Without -o the page goes to standard output; the table is as it was, to the byte and the time.
    const auto out = run({table.string(), "--dato", "06.03.2001"});
    ASSERT_EQ(out.status, 0) << out.err;
    // Only the length is compared with the page written to the file, not the text.
    EXPECT_EQ(out.out.size(), html.size());
    struct stat st1 {};
    ASSERT_EQ(::stat(table.c_str(), &st1), 0);
    EXPECT_EQ(toolrun::slurp(table), before);
    EXPECT_EQ(st1.st_mtim.tv_sec, st0.st_mtim.tv_sec);
    // The nanoseconds catch a rewrite with identical bytes within the same second, which the
    // seconds alone would miss.
    EXPECT_EQ(st1.st_mtim.tv_nsec, st0.st_mtim.tv_nsec);
}

TEST_F(ReportTool, EmptyTableGivesAPageThatSaysSo) {
    // The table is not built from an empty list: it gets one Rec whose second member is true, and
    // the page must still say that there are no records.
    const auto table = reportfix::writeTable(tmp / "KESP02.DBF", {Rec{{{"MOR", 1.0}}, true}});
    const auto r = run({table.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Tabellen har ingen poster."), std::string::npos);
    // The message stands instead of the sections, so not one section heading may appear.
    EXPECT_EQ(r.out.find("<h2>"), std::string::npos);
}

TEST_F(ReportTool, BadInputIsOneLineOnStderrAndStatusTwo) {
    const auto noMor = tmp / "UTENMOR.DBF";
    {
        auto fields = reg::FileFields();
        // MOR is the sixth field, index 5, the same place that is replaced by name below. A change
        // in the order of FileFields must be followed in both.
        fields.erase(fields.begin() + 5);
        db::DbfFile::create(noMor, 0x03, fields);
    }
    const auto textMor = tmp / "TEKSTMOR.DBF";
    {
        auto fields = reg::FileFields();
        // The name and the width of 6 stay, and only the type becomes character. A lookup by name
        // still succeeds, so the refusal has to come from the type.
        fields[5] = {"MOR", 'C', 6, 0};
        db::DbfFile::create(textMor, 0x03, fields);
    }
    const auto junk = tmp / "SOPPEL.DBF";
    std::ofstream(junk) << "dette er ingen tabell";
    // A readable table without records: in the cases that use it, the date or the output path is
    // what is refused.
    const auto good = reportfix::writeTable(tmp / "KESP01.DBF", {});
    const std::string goodBytes = toolrun::slurp(good);
    const auto page = tmp / "ut.html";

    // says is a piece of text the error line must contain. 31.02.2001 has the right form but is no
    // day in the calendar, while 1.3.01 has the wrong form. The last case reaches the table
    // through "." so that its path is spelled differently from the input's, and comparing the two
    // strings would not show that they are one file.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{(tmp / "FINNES.DBF").string(), "-o", page.string()}, "FINNES.DBF"},
        {{noMor.string(), "-o", page.string()}, "Feltet MOR mangler"},
        {{textMor.string(), "-o", page.string()}, "Feltet MOR"},
        {{junk.string(), "-o", page.string()}, "SOPPEL.DBF"},
        {{good.string(), "--dato", "31.02.2001", "-o", page.string()}, "31.02.2001"},
        {{good.string(), "--dato", "1.3.01"}, "1.3.01"},
        {{good.string(), "-o", (tmp / "ingen" / "mappe.html").string()}, "mappe.html"},
        {{good.string(), "-o", (tmp / "." / "KESP01.DBF").string()}, "over tabellen"},
    };
    for (const auto& c : cases) {
        const auto r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_EQ(toolrun::lineCount(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        // The cases share one page path, so a page left by one of them would also fail those after
        // it.
        EXPECT_FALSE(std::filesystem::exists(page)) << c.args[0];
    }
    // For missing arguments and unknown options only the status is checked, not the number of
    // lines.
    EXPECT_EQ(run({}).status, 2);
    EXPECT_EQ(run({good.string(), "--ukjent"}).status, 2);
    // The table named as the page's file is left as it was.
    EXPECT_EQ(toolrun::slurp(good), goodBytes);
}

}  // namespace
