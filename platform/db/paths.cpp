// Table names and database directories as the users know them from Windows, on a case-sensitive file system.
#include "platform/db/paths.h"

#include <cctype>
#include <string>
#include <vector>

#include "platform/db/dbf_internal.h"

namespace db {

std::optional<std::filesystem::path> findCaseInsensitive(const std::filesystem::path& dir,
                                                         std::string_view name, FileOps& ops) {
    const std::filesystem::path exact = dir / std::string(name);
    FileIdentity id;
    if (ops.identityOfPath(exact.c_str(), id) == 0) return exact;
    std::vector<std::string> entries;
    if (ops.listDirectory(dir.empty() ? "." : dir.c_str(), entries) != 0) return std::nullopt;
    for (const std::string& entry : entries)
        if (detail::sameIgnoringCase(entry, name)) return dir / entry;
    return std::nullopt;
}

std::filesystem::path resolveDatabaseDir(std::string_view databaseName, FileOps& ops) {
    std::string s(databaseName);
    for (char& c : s)
        if (c == '\\') c = '/';
    std::filesystem::path base;
    if (s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':') {
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
        std::string var = "KESP_";
        var += static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        var += "_DRIVE";
        const char* env = ops.environment(var.c_str());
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
        const auto found = findCaseInsensitive(base, part, ops);
        base = found ? *found : base / part;
    }
    return base;
}

}  // namespace db
