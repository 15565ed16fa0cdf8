#include "platform/db/mapped_file.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "platform/db/fileops_internal.h"

namespace db {

namespace {

// The mappings the fault handler guards; read from the handler, so plain atomics and no allocation.
struct Slot {
    std::atomic<uintptr_t> base{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<uint32_t> hits{0};
};
constexpr int kSlots = 64;
Slot slots[kSlots];
uintptr_t pageSize = 4096;
struct sigaction previous {};

void onBusError(int sig, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Slot& s : slots) {
        const uintptr_t base = s.base.load(std::memory_order_acquire);
        if (base == 0 || at < base || at >= s.end.load(std::memory_order_acquire)) continue;
        // A page of ours past the file's new end: zeros in its place, and the read goes on.
        void* page = reinterpret_cast<void*>(at & ~(pageSize - 1));
        if (detail::zeroPage(page, pageSize)) {
            s.hits.fetch_add(1, std::memory_order_acq_rel);
            return;
        }
        break;
    }
    // Not ours: as it would have been without us.
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
        previous.sa_sigaction(sig, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(sig);
    } else {
        // Back to the default: the read, tried again on return, ends the program as before.
        signal(SIGBUS, SIG_DFL);
    }
}

void installHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        struct sigaction sa {};
        sa.sa_sigaction = onBusError;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigaction(SIGBUS, &sa, &previous);
    });
}

}  // namespace

MappedFile::~MappedFile() {
    unmap();
}

bool MappedFile::map(FileOps& ops, int fd, uint64_t len) {
    unmap();
    if (len == 0 || len > SIZE_MAX) return false;
    installHandler();
    int slot = -1;
    for (int i = 0; i < kSlots && slot < 0; ++i) {
        uintptr_t free = 0;
        // Taken with a placeholder until the mapping's address is known.
        if (slots[i].base.compare_exchange_strong(free, 1)) slot = i;
    }
    if (slot < 0) return false;
    const uint8_t* p = ops.map(fd, len);
    if (!p) {
        slots[slot].base.store(0, std::memory_order_release);
        return false;
    }
    const auto base = reinterpret_cast<uintptr_t>(p);
    slots[slot].end.store(base + static_cast<size_t>(len), std::memory_order_release);
    slots[slot].base.store(base, std::memory_order_release);
    ops_ = &ops;
    data_ = p;
    size_ = len;
    slot_ = slot;
    hitsAtMap_ = slots[slot].hits.load(std::memory_order_acquire);
    return true;
}

void MappedFile::unmap() {
    if (!data_) return;
    ops_->unmap(data_, size_);
    slots[slot_].end.store(0, std::memory_order_release);
    slots[slot_].base.store(0, std::memory_order_release);
    data_ = nullptr;
    size_ = 0;
    slot_ = -1;
}

bool MappedFile::hit() const {
    return data_ && slots[slot_].hits.load(std::memory_order_acquire) != hitsAtMap_;
}

}  // namespace db
