// kesp-sample DIR
// kesp-sample --year YYYY --records N [--seed S] FILE
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/sample_data.h"

namespace {

// Female numbers of a table this large still fit the six digits of MOR.
constexpr unsigned long long kMaxRecords = 8000000;
// The header keeps the year of the last update as one byte after 1900, and readers take bytes below 80 for
// 20xx: only these years read back as written.
constexpr unsigned long long kFirstYear = 1980, kLastYear = 2155;

int usage() {
    std::fputs(
        "Bruk: kesp-sample MAPPE\n"
        "        skriver eksempeltabellene KESP97.DBF til KESP05.DBF i MAPPE\n"
        "      kesp-sample --year ÅÅÅÅ --records N [--seed S] FIL\n"
        "        skriver én tabell med N poster (høyst 8 000 000) for året ÅÅÅÅ (1980–2155) til FIL\n",
        stderr);
    return 2;
}

bool parseNumber(const char* text, unsigned long long max, unsigned long long& out) {
    if (!text || !*text) return false;
    out = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        out = out * 10 + static_cast<unsigned>(*p - '0');
        if (out > max) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 2 && argv[1][0] != '-') {
            const std::filesystem::path dir = argv[1];
            std::error_code ec;
            if (!std::filesystem::is_directory(dir, ec)) {
                std::fprintf(stderr, "kesp-sample: %s er ikke en mappe.\n", argv[1]);
                return 2;
            }
            sample::writeSampleYears(dir);
            return 0;
        }
        unsigned long long year = 0, records = 0, seed = 0;
        bool haveYear = false, haveRecords = false, haveSeed = false;
        const char* file = nullptr;
        for (int i = 1; i < argc; ++i) {
            const std::string_view a = argv[i];
            const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
            if (a == "--year") {
                if (!parseNumber(next, 9999, year)) return usage();
                if (year < kFirstYear || year > kLastYear) {
                    std::fprintf(stderr,
                                 "kesp-sample: Året %llu er utenfor 1980–2155, årene tabellhodet kan vise.\n",
                                 year);
                    return usage();
                }
                haveYear = true;
                ++i;
            } else if (a == "--records") {
                if (!parseNumber(next, kMaxRecords, records)) return usage();
                haveRecords = true;
                ++i;
            } else if (a == "--seed") {
                if (!parseNumber(next, ~0ULL / 10 - 1, seed)) return usage();
                haveSeed = true;
                ++i;
            } else if (!a.empty() && a[0] != '-' && !file) {
                file = argv[i];
            } else {
                return usage();
            }
        }
        if (!haveYear || !haveRecords || !file) return usage();
        // Said plainly here, as the file layer would only say that the file does not exist.
        const std::filesystem::path folder = std::filesystem::path(file).parent_path();
        std::error_code ec;
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
            if (std::filesystem::exists(folder, ec))
                std::fprintf(stderr, "kesp-sample: %s er ikke en mappe.\n", folder.c_str());
            else
                std::fprintf(stderr, "kesp-sample: Mappen %s finnes ikke.\n", folder.c_str());
            return 2;
        }
        const int y = static_cast<int>(year);
        const sample::YearPlan plan(y, haveSeed ? seed : sample::defaultSeed(y),
                                    static_cast<uint32_t>(records));
        sample::writeTable(file, plan);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kesp-sample: %s\n", e.what());
        return 2;
    }
}
