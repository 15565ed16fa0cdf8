#include "tools/output_target.h"

#include <cctype>
#include <string>
#include <system_error>

namespace tools {

bool tableOrIndexName(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext == ".DBF" || ext == ".MDX" || ext == ".NDX" || ext == ".CDX" || ext == ".DBT" || ext == ".FPT";
}

bool refusedTarget(const std::filesystem::path& output, const std::filesystem::path& table) {
    std::error_code same;
    return std::filesystem::equivalent(table, output, same) || tableOrIndexName(output);
}

}  // namespace tools
