// What is wrong with a table file, for `kesp-dbf check`: every problem the reader works around, named.
#include "platform/db/check.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/db/codepage.h"
#include "platform/db/dbf_internal.h"
#include "platform/db/dbffile.h"
#include "platform/db/mdx_index.h"
#include "platform/db/paths.h"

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
        out.push_back(what + " i " + std::to_string(count) + (count == 1 ? " tilfelle (" : " tilfeller (") +
                      list + (count > kExamples ? ", …" : "") + ").");
    }
};

bool blankBytes(const uint8_t* p, size_t n) {
    return std::all_of(p, p + n, [](uint8_t b) { return b == ' ' || b == 0; });
}

bool isDigit(uint8_t b) {
    return b >= '0' && b <= '9';
}

enum class NumberForm { Canonical, Comma, LeftAligned, Decimals, Other };

// How far a readable number's text is from what dBase writes: right-aligned, an optional minus, digits and,
// when the field has decimals, a point and exactly that many digits (the leading zero may be left out).
NumberForm numberForm(const FieldDef& f, const uint8_t* p) {
    const uint8_t* b = p;
    const uint8_t* e = p + f.length;
    while (b < e && *b == ' ') ++b;
    if (std::find(b, e, ',') != e) return NumberForm::Comma;
    if (e[-1] == ' ') return NumberForm::LeftAligned;
    const uint8_t* q = b;
    if (*q == '-') ++q;
    const uint8_t* whole = q;
    while (q < e && isDigit(*q)) ++q;
    bool digits = q > whole;
    bool point = false;
    size_t decimals = 0;
    if (q < e && *q == '.') {
        point = true;
        const uint8_t* frac = ++q;
        while (q < e && isDigit(*q)) ++q;
        decimals = static_cast<size_t>(q - frac);
        digits = digits || decimals > 0;
    }
    // What else the reader takes has an exponent or a plus sign.
    if (q != e || !digits) return NumberForm::Other;
    if (decimals != f.decimals || (point && f.decimals == 0)) return NumberForm::Decimals;
    return NumberForm::Canonical;
}

// D and L fields are read only at their one length; at any other the reader keeps the bytes raw. A number
// with more decimals than its width is a damaged descriptor.
std::string lengthProblem(const FieldDef& f) {
    if ((f.type == 'N' || f.type == 'F') && f.decimals > 0 && f.decimals >= f.length)
        return "Feltet " + (f.name.empty() ? std::string("uten navn") : f.name) + " har " +
               detail::decimalsText(f.decimals) + ", men er bare " + std::to_string(f.length) +
               " byte bredt.";
    const char* what = nullptr;
    uint32_t want = 0;
    if (f.type == 'D') {
        what = "en dato";
        want = 8;
    } else if (f.type == 'L') {
        what = "en logisk verdi";
        want = 1;
    }
    if (!what || f.length == want) return {};
    return "Feltet " + (f.name.empty() ? std::string("uten navn") : f.name) + " har type " +
           std::string(1, f.type) + ", men er " + std::to_string(f.length) + " byte langt; " + what +
           " tar " + std::to_string(want) + " byte.";
}

// The production index: readable, and every tag in step with the table.
void indexProblems(DbfFile& f, const std::filesystem::path& mdx, std::vector<std::string>& out) {
    const std::string name = mdx.filename().string();
    if (f.info().updatePending)
        out.push_back("Tabellhodet sier at en endring av poster og indeks ikke ble fullført; indeksene i " +
                      name + " bygges på nytt neste gang tabellen åpnes for endring.");
    std::unique_ptr<MdxIndex> ix;
    try {
        ix = MdxIndex::open(mdx, f, false);
    } catch (const std::exception& e) {
        out.push_back(std::string(e.what()) + " Tabellen åpnes uten indeksene; en ny " + name +
                      " skrives når en indeks legges til.");
        return;
    }
    const auto problems = ix->verify(f);
    // Why the tags are out of step, when the table changed since this program last wrote it.
    try {
        if (const auto stamp = ix->tableStamp(); !problems.empty() && stamp && !(*stamp == f.stamp()))
            out.push_back("Tabellen er endret av et program som ikke holder indeksene i " + name +
                          " ved like; de bygges på nytt neste gang tabellen åpnes for endring.");
    } catch (const std::exception& e) {
        out.push_back(e.what());
    }
    out.insert(out.end(), problems.begin(), problems.end());
}

}  // namespace

std::vector<std::string> checkTableFile(const std::filesystem::path& path, const OpenOptions& options) {
    FileOps& ops = *options.fileOps;
    std::vector<std::string> out;
    std::unique_ptr<DbfFile> f;
    try {
        f = DbfFile::open(path, OpenMode::ReadOnly, options);
    } catch (const std::exception& e) {
        out.push_back(e.what());
        return out;
    }
    const HeaderInfo& h = f->info();
    out.insert(out.end(), h.warnings.begin(), h.warnings.end());
    std::filesystem::path mdxFile;
    FileIdentity named;
    const bool sized = ops.identityOfPath(path.c_str(), named) == 0 && named.regular;
    const uint64_t size = named.size;
    const uint32_t n = f->recordCount();
    const uint64_t end = h.headerLength + static_cast<uint64_t>(n) * h.recordLength;
    if (n != h.headerRecordCount && h.headerRecordCount <= n)
        out.push_back("Tabellhodet oppgir " + std::to_string(h.headerRecordCount) +
                      " poster, men filen har " + std::to_string(n) + ".");
    if (sized && size >= end) {
        const uint64_t after = size - end;
        uint8_t first = 0;
        if (after > 0) {
            const int fd = ops.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
            if (fd >= 0) {
                if (ops.pread(fd, &first, 1, end) != 1) first = 0;
                ops.close(fd);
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
        const bool fox = foxFamily(h.flavour);
        const auto index = path.filename().replace_extension(fox ? ".CDX" : ".MDX").string();
        const auto found = findCaseInsensitive(path.parent_path(), index, ops);
        if (!found) {
            out.push_back("Tabellhodet sier at det finnes en produksjonsindeks, men " + index + " mangler.");
        } else if (!fox) {
            mdxFile = *found;
        }
    }
    for (const FieldDef& fd : h.fields)
        if (const std::string problem = lengthProblem(fd); !problem.empty()) out.push_back(problem);
    Examples badFlag{"Ugyldig slettemerke"};
    Examples badNumber{"Ugyldig tall"};
    Examples commaNumber{"Tall med komma (desimalkomma eller tusenskille)"};
    Examples decimalsNumber{"Tall med et annet antall desimaler enn feltet har"};
    Examples leftNumber{"Tall som ikke er høyrejustert"};
    Examples otherNumber{"Tall med eksponent eller plusstegn"};
    Examples badDate{"Ugyldig dato"};
    Examples badLogical{"Ugyldig logisk verdi"};
    Examples nulFill{"NUL-byte (0x00) som fyll i stedet for mellomrom"};
    for (uint32_t r = 1; r <= n; ++r) {
        const uint8_t* rec = f->record(r);
        if (rec[0] != ' ' && rec[0] != '*') badFlag.add(r, "");
        for (const FieldDef& fd : h.fields) {
            const uint8_t* p = rec + fd.offset;
            const bool number = fd.type == 'N' || fd.type == 'F';
            if (!number && fd.type != 'C' && fd.type != 'D' && fd.type != 'L') continue;
            // dBase pads with spaces; a NUL in these fields is another program's fill (or the end of a C
            // string), which the reader takes for blank.
            const bool nul = std::find(p, p + fd.length, 0) != p + fd.length;
            if (nul) nulFill.add(r, fd.name);
            if (fd.type == 'C' || blankBytes(p, fd.length)) continue;
            const Value v = decodeField(h, fd, rec);
            if (!isNull(v)) {
                if (!number || nul) continue;
                switch (numberForm(fd, p)) {
                    case NumberForm::Canonical:
                        break;
                    case NumberForm::Comma:
                        commaNumber.add(r, fd.name);
                        break;
                    case NumberForm::LeftAligned:
                        leftNumber.add(r, fd.name);
                        break;
                    case NumberForm::Decimals:
                        decimalsNumber.add(r, fd.name);
                        break;
                    case NumberForm::Other:
                        otherNumber.add(r, fd.name);
                        break;
                }
                continue;
            }
            if (fd.type == 'D' && std::all_of(p, p + fd.length, [](uint8_t b) { return b == '0'; })) continue;
            if (fd.type == 'L' && p[0] == '?') continue;
            (fd.type == 'D' ? badDate : fd.type == 'L' ? badLogical : badNumber).add(r, fd.name);
        }
    }
    badFlag.report(out);
    badNumber.report(out);
    commaNumber.report(out);
    decimalsNumber.report(out);
    leftNumber.report(out);
    otherNumber.report(out);
    badDate.report(out);
    badLogical.report(out);
    nulFill.report(out);
    if (!mdxFile.empty()) indexProblems(*f, mdxFile, out);
    return out;
}

}  // namespace db
