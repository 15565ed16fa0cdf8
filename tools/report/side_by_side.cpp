#include "tools/report/side_by_side.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace report {

size_t workerThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    size_t n = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<size_t>(CPU_COUNT(&set));
    if (n == 0) n = std::thread::hardware_concurrency();
    return std::clamp<size_t>(n, 1, 8);
}

void eachPart(size_t parts, const std::function<void(size_t part)>& work) {
    std::vector<std::exception_ptr> errors(parts);
    std::vector<std::thread> threads;
    threads.reserve(parts);
    auto run = [&](size_t k) {
        try {
            work(k);
        } catch (...) {
            errors[k] = std::current_exception();
        }
    };
    for (size_t k = 1; k < parts; ++k) threads.emplace_back(run, k);
    if (parts) run(0);
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

void writeInOrder(Html& out, size_t pieces, const std::function<void(Html& piece, size_t i)>& write,
                  size_t threads) {
    threads = std::min(threads, pieces);
    if (threads <= 1) {
        for (size_t i = 0; i < pieces; ++i) write(out, i);
        return;
    }
    // Slot i % window holds piece i from when a worker takes it until out has it.
    const size_t window = 2 * threads;
    struct Slot {
        Html html;
        bool ready = false;
    };
    std::vector<std::unique_ptr<Slot>> slots;
    for (size_t k = 0; k < window; ++k) slots.push_back(std::make_unique<Slot>());
    std::mutex m;
    std::condition_variable changed;
    size_t next = 0, handed = 0;
    bool stop = false;
    std::exception_ptr error;

    auto work = [&] {
        std::unique_lock lock(m);
        for (;;) {
            changed.wait(lock, [&] { return stop || next >= pieces || next < handed + window; });
            if (stop || next >= pieces) return;
            const size_t i = next++;
            Slot& slot = *slots[i % window];
            lock.unlock();
            try {
                slot.html.clear();
                write(slot.html, i);
            } catch (...) {
                lock.lock();
                if (!error) error = std::current_exception();
                stop = true;
                changed.notify_all();
                return;
            }
            lock.lock();
            slot.ready = true;
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (size_t t = 0; t < threads; ++t) workers.emplace_back(work);
    try {
        for (size_t i = 0; i < pieces; ++i) {
            Slot& slot = *slots[i % window];
            {
                std::unique_lock lock(m);
                changed.wait(lock, [&] { return slot.ready || stop; });
                if (stop) break;
            }
            out.put(slot.html.view());
            std::lock_guard lock(m);
            slot.ready = false;
            ++handed;
            changed.notify_all();
        }
    } catch (...) {
        std::lock_guard lock(m);
        if (!error) error = std::current_exception();
        stop = true;
        changed.notify_all();
    }
    for (std::thread& w : workers) w.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace report
