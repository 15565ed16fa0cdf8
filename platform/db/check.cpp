// What is wrong with a table file, for `kesp-dbf check`: every problem the reader works around, named.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/db/codepage.h"
#include "platform/db/dbf_internal.h"
#include "platform/db/dbffile.h"

namespace db {
namespace {

constexpr size_t kExamples = 3;

struct Examples {
    explicit Examples(std::string w) : what(std::move(w)) {}
    std::string what;
    size_t count = 0;
    std::string list;
    void add(uint32_t recno, const std::string& field) {
        if (count++ < kExamples)
            list += (list.empty() ? "" : ", ") +
                    ("post " + std::to_string(recno) + (field.empty() ? "" : " " + field));
    }
    void report(std::vector<std::string>& out) const {
        if (count == 0) return;
        out.push_back(what + " i " + std::to_string(count) + " tilfeller (" + list +
                      (count > kExamples ? ", …" : "") + ").");
    }
};

bool blankBytes(const uint8_t* p, size_t n) {
    return std::all_of(p, p + n, [](uint8_t b) { return b == ' ' || b == 0; });
}

}  // namespace

std::vector<std::string> checkTableFile(const std::filesystem::path& path) {
    std::vector<std::string> out;
    std::unique_ptr<DbfFile> f;
    try {
        f = DbfFile::open(path, ShareMode::Shared, true);
    } catch (const std::exception& e) {
        out.push_back(e.what());
        return out;
    }
    const HeaderInfo& h = f->info();
    out.insert(out.end(), h.warnings.begin(), h.warnings.end());
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(path, ec);
    const uint32_t n = f->recordCount();
    const uint64_t end = h.headerLength + static_cast<uint64_t>(n) * h.recordLength;
    if (n != h.headerRecordCount && h.headerRecordCount <= n)
        out.push_back("Tabellhodet oppgir " + std::to_string(h.headerRecordCount) +
                      " poster, men filen har " + std::to_string(n) + ".");
    if (!ec && size >= end) {
        const uint64_t after = size - end;
        uint8_t first = 0;
        if (after > 0) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                if (::pread(fd, &first, 1, static_cast<off_t>(end)) != 1) first = 0;
                ::close(fd);
            }
        }
        if (after == 0) {
            out.push_back("Filslutt-tegnet 0x1A mangler etter siste post.");
        } else if (first != 0x1A) {
            if (after < h.recordLength && (first == ' ' || first == '*'))
                out.push_back("Filen slutter med en ufullstendig post (" + std::to_string(after) + " av " +
                              std::to_string(h.recordLength) + " byte).");
            else
                out.push_back("Filslutt-tegnet 0x1A mangler etter siste post; " + std::to_string(after) +
                              " byte følger i stedet.");
        } else if (after > 1) {
            out.push_back(std::to_string(after - 1) + " byte ligger etter filslutt-tegnet.");
        }
    }
    if (h.productionIndexFlag) {
        const bool fox = h.flavour == Flavour::FoxPro || h.flavour == Flavour::VisualFoxPro;
        const auto index = path.filename().replace_extension(fox ? ".CDX" : ".MDX").string();
        if (!findCaseInsensitive(path.parent_path(), index))
            out.push_back("Tabellhodet sier at det finnes en produksjonsindeks, men " + index + " mangler.");
    }
    Examples badFlag{"Ugyldig slettemerke"};
    Examples badNumber{"Ugyldig tall"};
    Examples badDate{"Ugyldig dato"};
    Examples badLogical{"Ugyldig logisk verdi"};
    for (uint32_t r = 1; r <= n; ++r) {
        const uint8_t* rec = f->record(r);
        if (rec[0] != ' ' && rec[0] != '*') badFlag.add(r, "");
        for (const FieldDef& fd : h.fields) {
            const uint8_t* p = rec + fd.offset;
            if (fd.type != 'N' && fd.type != 'F' && fd.type != 'D' && fd.type != 'L') continue;
            if (blankBytes(p, fd.length)) continue;
            const Value v = decodeField(h, fd, rec);
            if (!isNull(v)) continue;
            if (fd.type == 'D' && std::all_of(p, p + fd.length, [](uint8_t b) { return b == '0'; })) continue;
            if (fd.type == 'L' && p[0] == '?') continue;
            (fd.type == 'D' ? badDate : fd.type == 'L' ? badLogical : badNumber).add(r, fd.name);
        }
    }
    badFlag.report(out);
    badNumber.report(out);
    badDate.report(out);
    badLogical.report(out);
    return out;
}

}  // namespace db
