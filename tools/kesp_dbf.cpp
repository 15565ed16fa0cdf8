// kesp-dbf info|csv|check FILE, kesp-dbf xlsx FILE -o BOOK.xlsx: looks into a dBase table without changing
// it.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/db/check.h"
#include "platform/db/dbffile.h"
#include "platform/db/errors.h"
#include "platform/db/mdx_index.h"
#include "tools/csv_export.h"
#include "tools/output_target.h"
#ifdef KESP_HAVE_XLSX
#include "tools/xlsx_export.h"
#endif

namespace {

int usage() {
    std::fputs(
        "Bruk: kesp-dbf info FIL    skriver hodet, kodetabellen og feltene\n"
        "      kesp-dbf csv FIL     skriver de levende postene som CSV (UTF-8)\n"
        "      kesp-dbf csv --excel FIL\n"
        "                           som csv, slik et norsk regneark åpner den: semikolon, desimalkomma,\n"
        "                           datoer dd.mm.åååå, UTF-8 med byte-rekkefølgemerke\n"
        "      kesp-dbf check FIL   sier hva som er galt med fila; status 0 bare når ingenting er det\n"
        "      kesp-dbf xlsx FIL -o ARK.xlsx\n"
        "                           skriver de levende postene som regneark: tall som tall, datoer som\n"
        "                           datoer, tekst som tekst, ett ark oppkalt etter året\n",
        stderr);
    return 2;
}

const char* flavourName(db::Flavour f) {
    switch (f) {
        case db::Flavour::DBase3:
            return "dBase III";
        case db::Flavour::DBase4:
            return "dBase IV";
        case db::Flavour::DBase7:
            return "dBase 7";
        case db::Flavour::FoxPro:
            return "FoxPro";
        case db::Flavour::VisualFoxPro:
            return "Visual FoxPro";
    }
    return "ukjent";
}

// The tags of the production index: name, key expression, key type, key count.
void listTags(db::DbfFile& file) {
    const db::HeaderInfo& h = file.info();
    if (!h.productionIndexFlag || h.flavour == db::Flavour::FoxPro || h.flavour == db::Flavour::VisualFoxPro)
        return;
    const auto mdx = db::MdxIndex::pathFor(file.path(), file.fileOps());
    if (!mdx) {
        std::printf("Indeksfil: mangler\n");
        return;
    }
    std::unique_ptr<db::MdxIndex> ix;
    try {
        ix = db::MdxIndex::open(*mdx, file, false);
    } catch (const std::exception& e) {
        std::printf("Indeksfil: %s (%s)\n", mdx->filename().string().c_str(), e.what());
        return;
    }
    std::printf("Indeksfil: %s\n", mdx->filename().string().c_str());
    std::printf("Indekser: %zu\n", ix->tagCount());
    for (size_t i = 0; i < ix->tagCount(); ++i) {
        const db::mdx::TagInfo& t = ix->tag(i);
        std::string count;
        try {
            count = std::to_string(ix->keyCount(i));
        } catch (const std::exception& e) {
            count = std::string("? (") + e.what() + ")";
        }
        std::printf("  %-10s nøkkel %-20s type %c%s  nøkler %s\n", t.name.c_str(), t.expression.c_str(),
                    t.keyType, t.descending() ? " synkende" : "", count.c_str());
    }
}

int info(const std::filesystem::path& path) {
    auto file = db::DbfFile::open(path, db::OpenMode::ReadOnly);
    const db::HeaderInfo& h = file->info();
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    std::printf("Fil: %s\n", path.string().c_str());
    std::printf("Versjon: 0x%02X (%s)\n", h.version, flavourName(h.flavour));
    std::printf("Sist endret: %04d-%02d-%02d\n", h.updateYear, h.updateMonth, h.updateDay);
    std::printf("Poster i hodet: %u\n", h.headerRecordCount);
    std::printf("Poster som kan leses: %u\n", file->recordCount());
    std::printf("Hodelengde: %u\n", h.headerLength);
    std::printf("Postlengde: %u\n", h.recordLength);
    if (!ec) std::printf("Filstørrelse: %llu\n", static_cast<unsigned long long>(size));
    std::printf("Språkdriver: 0x%02X%s%s\n", h.languageDriver, h.driverName.empty() ? "" : " ",
                h.driverName.c_str());
    std::printf("Kodetabell: %d\n", h.codePage);
    std::printf("Produksjonsindeks: %s\n", h.productionIndexFlag ? "ja" : "nei");
    listTags(*file);
    std::printf("Memo: %s\n", h.memoFlag ? "ja" : "nei");
    for (const auto& w : h.warnings) std::printf("Advarsel: %s\n", w.c_str());
    std::printf("Felt: %zu\n", h.fields.size());
    int no = 0;
    for (const auto& f : h.fields)
        std::printf("%3d  %-11s %c %4u %3u  forskyvning %u%s\n", ++no, f.name.c_str(), f.type, f.length,
                    f.decimals, f.offset, f.system ? "  (system)" : "");
    return 0;
}

int csv(const std::filesystem::path& path, bool excel) {
    auto file = db::DbfFile::open(path, db::OpenMode::ReadOnly);
    bool ok = true;
    csvexport::write(*file, {.excel = excel}, [&](std::string_view chunk) {
        ok = ok && std::fwrite(chunk.data(), 1, chunk.size(), stdout) == chunk.size();
    });
    return ok && std::fflush(stdout) == 0 ? 0 : 2;
}

int check(const std::filesystem::path& path) {
    // A file that cannot be opened at all is a read failure, not a finding.
    db::DbfFile::open(path, db::OpenMode::ReadOnly).reset();
    const auto problems = db::checkTableFile(path);
    for (const auto& p : problems) std::printf("%s\n", p.c_str());
    if (problems.empty()) std::printf("%s: ingen feil funnet.\n", path.string().c_str());
    return problems.empty() ? 0 : 1;
}

int xlsx(const std::filesystem::path& path, const std::filesystem::path& target) {
#ifdef KESP_HAVE_XLSX
    auto file = db::DbfFile::open(path, db::OpenMode::ReadOnly);
    if (tools::refusedTarget(target, path))
        throw db::EDatabaseError("Regnearket kan ikke skrives over " + target.string() +
                                 ", som er en tabell eller indeks.");
    xlsxexport::write(*file, xlsxexport::sheetNameFor(path), target);
    return 0;
#else
    (void)path;
    (void)target;
    std::fputs("kesp-dbf: denne utgaven er bygd uten libxlsxwriter og kan ikke skrive regneark.\n", stderr);
    return 2;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string_view(argv[1]) == "xlsx" && std::string_view(argv[3]) == "-o") {
        try {
            return xlsx(argv[2], argv[4]);
        } catch (const std::exception& e) {
            std::string msg = e.what();
            for (char& c : msg)
                if (c == '\n' || c == '\r') c = ' ';
            std::fprintf(stderr, "kesp-dbf: %s\n", msg.c_str());
            return 2;
        }
    }
    const bool excel =
        argc == 4 && std::string_view(argv[1]) == "csv" && std::string_view(argv[2]) == "--excel";
    if (argc != 3 && !excel) return usage();
    const std::string_view cmd = argv[1];
    const std::filesystem::path path = argv[argc - 1];
    try {
        if (cmd == "info") return info(path);
        if (cmd == "csv") return csv(path, excel);
        if (cmd == "check") return check(path);
        return usage();
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::string msg = e.what();
        for (char& c : msg)
            if (c == '\n' || c == '\r') c = ' ';
        std::fprintf(stderr, "kesp-dbf: %s\n", msg.c_str());
        return 2;
    }
}
