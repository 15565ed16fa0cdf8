#include "support/tempdir.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace testsupport {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kesp-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path corpusDir() {
#ifdef KESP_CORPUS_DIR
    std::filesystem::path p = KESP_CORPUS_DIR;
#else
    std::filesystem::path p = "../shared/dbf-corpus";
#endif
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) return p;
    return {};
}

std::string noCorpus() {
#ifdef KESP_CORPUS_DIR
    return std::string("no corpus of real dBase files at ") + KESP_CORPUS_DIR;
#else
    return "no corpus of real dBase files at ../shared/dbf-corpus";
#endif
}

std::filesystem::path copyFromCorpus(const std::string& name, const std::filesystem::path& dir) {
    auto src = corpusDir() / name;
    auto dst = dir / name;
    std::filesystem::copy_file(src, dst, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(dst,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    return dst;
}

}  // namespace testsupport
