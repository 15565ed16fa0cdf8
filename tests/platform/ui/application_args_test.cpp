// The program takes no command line: Qt's own options do nothing, while the environment (platform,
// display) works as for any Qt program.
#include <gtest/gtest.h>

#include <QString>

#include "support/tempdir.h"
#include "tests/tools/run_tool.h"

namespace {

TEST(ApplicationArguments, QtOptionsOnTheCommandLineTakeNoEffect) {
    testsupport::TempDir scratch;
    // The platform comes from the environment (offscreen in the tests); one given on the command line
    // would fail here, with no display.
    const auto r = toolrun::run(KESP_ARGS_PROBE,
                                {"-reverse", "-style", "windows", "-platform", "xcb", "-qwindowtitle", "x",
                                 "K:\\VORUDORU\\KESP01.DBF"},
                                scratch.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("direction=ltr\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("style=windows\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("arguments=1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("platform=offscreen\n"), std::string::npos) << r.out;
}

}  // namespace
