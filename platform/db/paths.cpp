// Table names and database directories as the users know them from Windows, on a case-sensitive file system.
#include "platform/db/paths.h"

#include <cctype>
#include <cstdlib>
#include <system_error>

#include "platform/db/dbf_internal.h"
#include "platform/db/dbffile.h"

namespace db {
namespace {}  // namespace

std::optional<std::filesystem::path> findCaseInsensitive(const std::filesystem::path& dir,
                                                         std::string_view name) {
    std::error_code ec;
    const std::filesystem::path exact = dir / std::string(name);
    if (std::filesystem::exists(exact, ec)) return exact;
    std::filesystem::directory_iterator it(dir.empty() ? std::filesystem::path(".") : dir, ec);
    if (ec) return std::nullopt;
    for (const auto end = std::filesystem::directory_iterator(); it != end; it.increment(ec)) {
        if (ec) return std::nullopt;
        const std::string entry = it->path().filename().string();
        if (detail::sameIgnoringCase(entry, name)) return dir / entry;
    }
    return std::nullopt;
}

std::filesystem::path resolveDatabaseDir(std::string_view databaseName) {
    std::string s(databaseName);
    for (char& c : s)
        if (c == '\\') c = '/';
    std::filesystem::path base;
    if (s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':') {
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
        std::string var = "KESP_";
        var += static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        var += "_DRIVE";
        const char* env = std::getenv(var.c_str());
        base = (env && *env) ? std::filesystem::path(env)
                             : std::filesystem::path("/mnt") / std::string(1, letter);
        s.erase(0, 2);
    } else if (!s.empty() && s[0] == '/') {
        base = "/";
    }
    size_t i = 0;
    while (i < s.size()) {
        const size_t j = std::min(s.find('/', i), s.size());
        const std::string part = s.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            base /= part;
            continue;
        }
        const auto found = findCaseInsensitive(base, part);
        base = found ? *found : base / part;
    }
    return base;
}

}  // namespace db
