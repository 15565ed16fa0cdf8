// kesp-rapport TABELL.DBF [--dato DD.MM.ÅÅÅÅ] [-o RAPPORT.html]: the season report of a year's table.
// kesp-rapport --år MAPPE [-o AVLSFISK.html]: the broodstock over the years of a directory's tables.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/rtl/datetime.h"
#include "tools/output_target.h"
#include "tools/report/html.h"
#include "tools/report/page.h"
#include "tools/report/season.h"
#include "tools/report/stock_page.h"
#include "tools/report/years.h"

namespace {

int usage() {
    std::fputs(
        "Bruk: kesp-rapport TABELL.DBF [--dato DD.MM.ÅÅÅÅ] [-o RAPPORT.html]\n"
        "  skriver sesongrapporten for årets tabell som én HTML-side (til standard ut uten -o);\n"
        "  med --dato teller siden bare det som skjedde til og med den dagen (i dag uten den)\n"
        "      kesp-rapport --år MAPPE [-o AVLSFISK.html]\n"
        "  skriver avlsfisken over årene, fra alle årstabellene KESP97.DBF til KESP05.DBF i mappen\n",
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

// Writes the page to standard output, or beside the target and renamed into place, so that a failed run
// leaves no half page. 0 when written, else 2 with the reason on stderr.
int writePage(const std::optional<std::filesystem::path>& output,
              const std::function<void(report::Html&)>& page) {
    std::FILE* file = stdout;
    std::filesystem::path partial;
    if (output) {
        partial = *output;
        partial += ".ny-" + std::to_string(::getpid());
        file = std::fopen(partial.c_str(), "wb");
        if (!file) {
            const std::error_code ec(errno, std::generic_category());
            fail("Kan ikke skrive " + output->string() + ": " + ec.message() + ".");
            return 2;
        }
    }
    bool ok;
    try {
        report::Html out(file);
        page(out);
        ok = out.flush();
    } catch (...) {
        if (output) {
            std::fclose(file);
            std::error_code ec;
            std::filesystem::remove(partial, ec);
        }
        throw;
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
}

// The broodstock page of a directory; never written over one of its tables or indexes.
int stockPage(const std::filesystem::path& dir, const std::optional<std::filesystem::path>& output) {
    if (output) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir, ec))
            if (tools::tableOrIndexName(e.path()) && tools::refusedTarget(*output, e.path())) {
                fail("Siden kan ikke skrives over " + output->string() + ", som er en tabell eller indeks.");
                return 2;
            }
        if (tools::refusedTarget(*output, dir)) {
            fail("Siden kan ikke skrives over " + output->string() + ", som er en tabell eller indeks.");
            return 2;
        }
    }
    const report::StockRead read = report::readStock(dir);
    if (read.stock.seasons.empty()) {
        std::string why =
            "Mappen " + dir.string() + " har ingen årstabell (KESP97.DBF til KESP05.DBF) som kan leses";
        if (!read.refused.empty())
            why += "; " + read.refused.front().file + ": " + read.refused.front().reason;
        fail(why + ".");
        return 2;
    }
    const int32_t today = rtl::DayNumber(rtl::Date());
    return writePage(output, [&](report::Html& out) {
        report::writeStockReport(out, read, std::filesystem::weakly_canonical(dir).string(), today);
    });
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::filesystem::path> table, output, years;
    std::optional<int32_t> reference;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--dato" && i + 1 < argc) {
            reference = parseDate(argv[++i]);
            if (!reference) {
                fail(std::string("«") + argv[i] + "» er ikke en dato på formen DD.MM.ÅÅÅÅ.");
                return 2;
            }
        } else if (a == "--år" && i + 1 < argc && !years) {
            years = argv[++i];
        } else if (a == "-o" && i + 1 < argc) {
            output = argv[++i];
        } else if (!a.empty() && a[0] != '-' && !table) {
            table = std::string(a);
        } else {
            return usage();
        }
    }
    if (years) {
        if (table || reference) return usage();
        try {
            return stockPage(*years, output);
        } catch (const std::exception& e) {
            fail(e.what());
            return 2;
        }
    }
    if (!table) return usage();
    if (output && tools::refusedTarget(*output, *table)) {
        std::error_code ec;
        fail(std::filesystem::equivalent(*table, *output, ec)
                 ? "Rapporten kan ikke skrives over tabellen " + output->string() + "."
                 : "Rapporten kan ikke skrives over " + output->string() +
                       ", som er en tabell eller indeks.");
        return 2;
    }
    try {
        const report::Season season = report::readSeason(*table);
        const int32_t today = rtl::DayNumber(rtl::Date());
        return writePage(output, [&](report::Html& out) {
            if (reference)
                report::writeReportAsOf(out, season, *reference, today);
            else
                report::writeReport(out, season, today, today);
        });
    } catch (const std::exception& e) {
        fail(e.what());
        return 2;
    }
}
