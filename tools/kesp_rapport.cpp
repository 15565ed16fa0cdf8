// kesp-rapport TABELL.DBF [--dato DD.MM.ÅÅÅÅ] [-o RAPPORT.html]: the season report of a year's table.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/rtl/datetime.h"
#include "tools/report/html.h"
#include "tools/report/page.h"
#include "tools/report/season.h"

namespace {

int usage() {
    std::fputs(
        "Bruk: kesp-rapport TABELL.DBF [--dato DD.MM.ÅÅÅÅ] [-o RAPPORT.html]\n"
        "  skriver sesongrapporten for årets tabell som én HTML-side (til standard ut uten -o);\n"
        "  --dato er dagen listen over hunner til stryking regnes fra (i dag uten den)\n",
        stderr);
    return 2;
}

// DD.MM.YYYY (one-digit day and month allowed); std::nullopt for anything else.
std::optional<int32_t> parseDate(std::string_view s) {
    int part[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int at = 0;
    for (char c : s) {
        if (c == '.') {
            if (++at > 2) return std::nullopt;
        } else if (c >= '0' && c <= '9') {
            if (++digits[at] > 4) return std::nullopt;
            part[at] = part[at] * 10 + (c - '0');
        } else {
            return std::nullopt;
        }
    }
    if (at != 2 || digits[0] < 1 || digits[0] > 2 || digits[1] < 1 || digits[1] > 2 || digits[2] != 4)
        return std::nullopt;
    if (!rtl::IsValidDate(part[2], part[1], part[0])) return std::nullopt;
    return static_cast<int32_t>(rtl::EncodeDate(part[2], part[1], part[0]));
}

void fail(const std::string& what) {
    std::string msg = what;
    for (char& c : msg)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "kesp-rapport: %s\n", msg.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::filesystem::path> table, output;
    std::optional<int32_t> reference;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--dato" && i + 1 < argc) {
            reference = parseDate(argv[++i]);
            if (!reference) {
                fail(std::string("«") + argv[i] + "» er ikke en dato på formen DD.MM.ÅÅÅÅ.");
                return 2;
            }
        } else if (a == "-o" && i + 1 < argc) {
            output = argv[++i];
        } else if (!a.empty() && a[0] != '-' && !table) {
            table = std::string(a);
        } else {
            return usage();
        }
    }
    if (!table) return usage();
    // The page is renamed into place at the end: over the table itself it would replace the register.
    std::error_code same;
    if (output && std::filesystem::equivalent(*table, *output, same)) {
        fail("Rapporten kan ikke skrives over tabellen " + table->string() + ".");
        return 2;
    }

    std::filesystem::path partial;
    try {
        const report::Season season = report::readSeason(*table);
        const int32_t today = rtl::DayNumber(rtl::Date());
        std::FILE* file = stdout;
        if (output) {
            // Written beside the target and renamed into place: a failed run leaves no half page.
            partial = *output;
            partial += ".ny-" + std::to_string(::getpid());
            file = std::fopen(partial.c_str(), "wb");
            if (!file) {
                const std::error_code ec(errno, std::generic_category());
                partial.clear();
                fail("Kan ikke skrive " + output->string() + ": " + ec.message() + ".");
                return 2;
            }
        }
        bool ok;
        {
            report::Html out(file);
            report::writeReport(out, season, reference.value_or(today), today);
            ok = out.flush();
        }
        ok = std::fflush(file) == 0 && ok;
        if (output) {
            ok = std::fclose(file) == 0 && ok;
            std::error_code ec;
            if (ok) std::filesystem::rename(partial, *output, ec);
            if (!ok || ec) {
                std::filesystem::remove(partial, ec);
                fail("Kan ikke skrive " + output->string() + ".");
                return 2;
            }
        } else if (!ok) {
            fail("Kan ikke skrive rapporten til standard ut.");
            return 2;
        }
        return 0;
    } catch (const std::exception& e) {
        if (!partial.empty()) {
            std::error_code ec;
            std::filesystem::remove(partial, ec);
        }
        fail(e.what());
        return 2;
    }
}
