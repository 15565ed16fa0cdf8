#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// A fresh directory under the system's temporary directory, removed with its contents afterwards.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// The corpus of real files, or an empty path when it is not beside the checkout.
std::filesystem::path corpusDir();

// Why a test that needs the corpus skipped; the test command counts these skips by its opening words.
std::string noCorpus();

// Copies a corpus file into dir and returns the copy's path (tests never write the originals).
std::filesystem::path copyFromCorpus(const std::string& name, const std::filesystem::path& dir);

}  // namespace testsupport

// Skips the running test when the corpus is absent (a macro, as GoogleTest's skip returns from the test).
#define KESP_SKIP_WITHOUT_CORPUS() \
    if (testsupport::corpusDir().empty()) GTEST_SKIP() << testsupport::noCorpus()
