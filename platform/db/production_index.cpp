#include "platform/db/production_index.h"

#include <utility>

#include "platform/db/errors.h"
#include "platform/db/paths.h"

namespace db {

namespace {

// The index takes the table's writes, and a walk that finds a tag damaged has the tags built anew.
void hook(MdxIndex& index, DbfFile& file) {
    file.setWriteHook(&index);
    index.setRepair([f = &file] { return f->settleIndex(); });
}

// Why a .CDX beside a FoxPro table makes it read-only; empty when there is none.
std::string foxIndexReason(const std::filesystem::path& path, const DbfFile& file) {
    const auto cdx = findCaseInsensitive(path.parent_path(), path.stem().string() + ".CDX", file.fileOps());
    if (!cdx) return {};
    return "Tabellen " + path.filename().string() + " har en produksjonsindeks (" + cdx->filename().string() +
           ") som ikke kan holdes ved like; den er åpnet bare for lesing.";
}

std::unique_ptr<MdxIndex> openIfThere(const std::filesystem::path& path, const DbfFile& file) {
    const auto mdx = MdxIndex::pathFor(path, file.fileOps());
    if (!mdx) return nullptr;
    try {
        return MdxIndex::open(*mdx, file, !file.readOnly());
    } catch (const EDatabaseError&) {
        return nullptr;
    }
}

}  // namespace

OpenedIndex openProductionIndex(const std::filesystem::path& path, DbfFile& file) {
    const HeaderInfo& h = file.info();
    OpenedIndex out;
    if (h.productionIndexFlag && foxFamily(h.flavour))
        out.readOnlyReason = foxIndexReason(path, file);
    else if (h.productionIndexFlag)
        out.index = openIfThere(path, file);
    if (out.readOnlyReason.empty()) out.readOnlyReason = file.readOnlyReason();
    MdxIndex* index = out.index.get();
    if (index && out.readOnlyReason.empty() && !index->maintenanceProblem().empty())
        out.readOnlyReason = "Tabellen " + path.filename().string() +
                             " kan ikke endres: " + index->maintenanceProblem() +
                             "; endringer ville gjort indeksen feil.";
    if (index && !file.readOnly()) {
        file.setWriteHook(index);
        // What befell the table behind the index (a writer that died in the middle of a change, a program
        // that does not keep the index) is put right before a tag is used.
        if (out.readOnlyReason.empty()) file.settleIndex();
        index->setRepair([f = &file] { return f->settleIndex(); });
    } else if (index && index->tableStamp() && !index->inStep(file)) {
        // Read-only, so the tags cannot be set right: none is used rather than one that lacks records.
        out.index.reset();
    }
    return out;
}

std::unique_ptr<MdxIndex> indexForFirstTag(const std::filesystem::path& path, DbfFile& file) {
    const bool lower = path.extension() == ".dbf";
    const auto existing = MdxIndex::pathFor(path, file.fileOps());
    const auto target =
        existing.value_or(path.parent_path() / (path.stem().string() + (lower ? ".mdx" : ".MDX")));
    file.refresh();
    std::unique_ptr<MdxIndex> index;
    if (existing && !file.info().productionIndexFlag) {
        // An index file the header did not name: its tags were not kept while it was not named, so they are
        // built anew from the records rather than thrown away.
        try {
            index = MdxIndex::open(*existing, file, true);
            index->rebuild(file);
        } catch (const EDatabaseError&) {
            index.reset();
        }
    }
    if (!index) index = MdxIndex::create(target, file);
    hook(*index, file);
    return index;
}

void closeWithIndex(std::unique_ptr<DbfFile>& file, std::unique_ptr<MdxIndex>& index) noexcept {
    file.reset();
    index.reset();
}

}  // namespace db
