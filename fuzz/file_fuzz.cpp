// The same bytes as dbf_fuzz.cpp, through the file layer: opened as a table from an in-memory file, every
// record read and decoded, the count learned again, and the checks of `kesp-dbf check`. Any crash, or an
// error that is not the layer's own (EDatabaseError), is a finding.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/db/check.h"
#include "platform/db/dbffile.h"

namespace {

// One in-memory file for the whole run, refilled for each input.
int memoryFile() {
    static const int fd = [] {
        const int f = ::memfd_create("FUZZ.DBF", MFD_CLOEXEC);
        if (f < 0) std::abort();
        return f;
    }();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memoryFile();
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    try {
        auto f = db::DbfFile::open(path, db::OpenMode::ReadOnly);
        const db::HeaderInfo& h = f->info();
        for (uint32_t r = 1; r <= f->recordCount(); ++r) {
            const uint8_t* rec = f->record(r);
            for (const db::FieldDef& field : h.fields) (void)db::decodeField(h, field, rec);
        }
        f->refresh();
        if (f->recordCount() > 0) (void)f->isDeleted(f->recordCount());
    } catch (const db::EDatabaseError&) {
    }
    (void)db::checkTableFile(path);
    return 0;
}
