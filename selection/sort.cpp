#include "selection/sort.h"

#include <exception>
#include <string>

#include "platform/db/errors.h"
#include "platform/db/table.h"

namespace sel {

namespace {

// Adds the index; what went wrong, or empty when the index was added. The table ends as it was found:
// the same access mode, open, with the same record current where it still is one. Were it left closed or
// open for exclusive use, every other user would be shut out and the grid emptied.
std::string makeIndex(db::TTable& table, std::string_view indexName, std::string_view fields) {
    if (!table.Active()) return {};
    const bool wasExclusive = table.Exclusive();
    std::string failure;
    uint32_t recno = 0;
    try {
        // An edit in progress is kept (posted) rather than dropped by the closing.
        table.CheckBrowseMode();
        recno = table.RecNo();
        if (!wasExclusive) {
            table.Close();
            table.setExclusive(true);
            table.Open();
        }
        table.AddIndex(std::string(indexName), std::string(fields));
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!wasExclusive) {
        try {
            table.Close();
            table.setExclusive(false);
            table.Open();
        } catch (const std::exception& e) {
            if (failure.empty()) failure = e.what();
        }
    }
    try {
        if (table.Active() && recno) table.MoveToRecNo(recno);
    } catch (const std::exception&) {
        // the opening's first record stays current
    }
    return failure;
}

}  // namespace

void SelectIndex(db::TTable& table, std::string_view indexName) {
    if (!table.Active()) return;
    try {
        table.setIndexName(std::string(indexName));
        return;
    } catch (const std::exception&) {
        // no such index yet: it is made, then selected again
    }
    const std::string failure = makeIndex(table, indexName, indexName);
    try {
        table.setIndexName(std::string(indexName));
    } catch (const db::EDatabaseError&) {
        // The second failure says why the index is not there.
        if (!failure.empty())
            throw db::EDatabaseError("Indeksen " + std::string(indexName) + " kunne ikke lages: " + failure);
        throw;
    }
}

}  // namespace sel
