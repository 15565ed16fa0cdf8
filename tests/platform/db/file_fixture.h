// Raw dBase images for the file layer's tests: every byte of the header is under the test's control, so the
// broken files that real programs write can be built on purpose.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace filefixture {

struct Desc {
    std::string name;  // written as is, NUL padded; may hold junk after a NUL
    char type;
    uint8_t length;
    uint8_t decimals = 0;
    uint8_t flags = 0;  // FoxPro byte 18
};

struct Image {
    uint8_t version = 0x03;
    uint8_t yy = 124, mm = 5, dd = 17;
    uint8_t ldid = 0x57;
    uint8_t byte28 = 0;
    std::vector<Desc> fields;
    std::vector<std::string> records;  // each: deletion flag + field bytes
    // Overrides: -1 means computed.
    int64_t headerCount = -1, headerLength = -1, recordLength = -1;
    bool terminator = true;
    std::string afterDescriptors;  // padding between the terminator and the data
    std::string driverName;        // dBase 7
    std::string eof = "\x1A";
    std::string trailing;  // after the EOF

    std::vector<uint8_t> bytes() const {
        const bool db7 = version == 0x04 || version == 0x8C;
        const size_t descSize = db7 ? 48 : 32;
        std::vector<uint8_t> d;
        size_t start = db7 ? 68 : 32;
        d.resize(start, 0);
        uint32_t rl = 1;
        for (const Desc& f : fields) rl += f.length;
        for (const Desc& f : fields) {
            std::vector<uint8_t> x(descSize, 0);
            std::memcpy(x.data(), f.name.data(), std::min(f.name.size(), db7 ? size_t{32} : size_t{11}));
            if (db7) {
                x[32] = static_cast<uint8_t>(f.type);
                x[33] = f.length;
                x[34] = f.decimals;
            } else {
                x[11] = static_cast<uint8_t>(f.type);
                x[16] = f.length;
                x[17] = f.decimals;
                x[18] = f.flags;
            }
            d.insert(d.end(), x.begin(), x.end());
        }
        if (terminator) d.push_back(0x0D);
        d.insert(d.end(), afterDescriptors.begin(), afterDescriptors.end());
        const size_t hl = headerLength >= 0 ? static_cast<size_t>(headerLength) : d.size();
        d.resize(std::max(hl, size_t{32}), 0);
        d[0] = version;
        d[1] = yy;
        d[2] = mm;
        d[3] = dd;
        const uint32_t count =
            headerCount >= 0 ? static_cast<uint32_t>(headerCount) : static_cast<uint32_t>(records.size());
        for (int i = 0; i < 4; ++i) d[4 + i] = static_cast<uint8_t>(count >> (8 * i));
        d[8] = static_cast<uint8_t>(hl);
        d[9] = static_cast<uint8_t>(hl >> 8);
        const uint32_t recl = recordLength >= 0 ? static_cast<uint32_t>(recordLength) : rl;
        d[10] = static_cast<uint8_t>(recl);
        d[11] = static_cast<uint8_t>(recl >> 8);
        d[28] = byte28;
        d[29] = ldid;
        if (db7) std::memcpy(&d[32], driverName.data(), std::min<size_t>(driverName.size(), 32));
        d.resize(hl);
        for (const std::string& r : records) d.insert(d.end(), r.begin(), r.end());
        d.insert(d.end(), eof.begin(), eof.end());
        d.insert(d.end(), trailing.begin(), trailing.end());
        return d;
    }
};

inline void writeFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace filefixture
