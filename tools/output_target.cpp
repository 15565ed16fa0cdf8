#include "tools/output_target.h"

#include <cctype>
#include <cstdint>
#include <exception>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/db/header.h"
#include "platform/db/mdx_format.h"

namespace tools {

bool tableOrIndexName(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext == ".DBF" || ext == ".MDX" || ext == ".NDX" || ext == ".CDX" || ext == ".DBT" || ext == ".FPT";
}

bool holdsTableOrIndex(const std::filesystem::path& p) {
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(p, ec);
    if (ec || !std::filesystem::is_regular_file(p, ec)) return false;
    std::vector<uint8_t> head(64 * 1024);
    std::ifstream in(p, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    try {
        db::mdx::parseFileHeader(head.data(), head.size(), p.string());
        return true;
    } catch (const std::exception&) {
    }
    try {
        db::parseHeader(head, size, p.string());
        return true;
    } catch (const std::exception&) {
    }
    return false;
}

bool refusedTarget(const std::filesystem::path& output, const std::filesystem::path& table) {
    std::error_code same;
    return std::filesystem::equivalent(table, output, same) || holdsTableOrIndex(output) ||
           tableOrIndexName(output);
}

}  // namespace tools
