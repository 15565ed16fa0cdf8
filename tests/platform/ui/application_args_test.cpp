// The program takes no command line: Qt's own options do nothing, while the environment (platform,
// display) works as for any Qt program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// Keeps no settings: the colour dialog's custom colours are neither read from nor written to the user's
// Qt configuration.
TEST(ApplicationArguments, TheColourDialogKeepsNoSettings) {
    testsupport::TempDir scratch;
    const auto config = scratch.path() / "config";
    std::filesystem::create_directories(config);
    {
        std::ofstream conf(config / "QtProject.conf");
        conf << "[Qt]\ncustomColors\\0=4278255360\n";  // green, as another Qt program may leave it
    }
    const auto before = std::filesystem::last_write_time(config / "QtProject.conf");
    const auto r = toolrun::run("/usr/bin/env",
                                {"XDG_CONFIG_HOME=" + config.string(), "KESP_PROBE=colour", KESP_ARGS_PROBE},
                                scratch.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("confirmed=1\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("custom0=#00ff00"), std::string::npos) << "read the user's Qt settings\n" << r.out;
    EXPECT_EQ(std::filesystem::last_write_time(config / "QtProject.conf"), before);
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(scratch.path()))
        if (e.path().parent_path() != scratch.path()) files.push_back(e.path().string());
    EXPECT_EQ(files, std::vector<std::string>{(config / "QtProject.conf").string()});
}

}  // namespace
