// Work on several threads whose result is the same byte for byte however many threads did it: pieces of a
// page handed on in their order, parts of a range, sorts by an order that leaves no two elements equal.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <vector>

#include "tools/report/html.h"

namespace report {

// The threads the report works with: the processors this process may run on, at most eight.
size_t workerThreads();

// Calls write(piece, i) for every i in [0, pieces) on up to `threads` threads, each piece into a buffer of
// its own, and passes the pieces to out in order of i; only a few pieces wait at a time, so the page never
// sits in memory whole. A throw from write ends the work and is thrown here.
void writeInOrder(Html& out, size_t pieces, const std::function<void(Html& piece, size_t i)>& write,
                  size_t threads = workerThreads());

// Calls work(part) for every part in [0, parts), each on a thread of its own (the first on this one), and
// returns when all are done; the first throw is thrown here.
void eachPart(size_t parts, const std::function<void(size_t part)>& work);

// std::sort on up to `threads` threads: the parts sorted side by side, then merged. `less` must order any
// two elements of v, so that the result is the one sorted order.
template <class T, class Less>
void sortSideBySide(std::vector<T>& v, Less less, size_t threads = workerThreads()) {
    size_t parts = 1;
    while (parts * 2 <= threads && v.size() / (parts * 2) >= (size_t{1} << 15)) parts *= 2;
    if (parts == 1) {
        std::sort(v.begin(), v.end(), less);
        return;
    }
    auto bound = [&](size_t k) { return v.size() * k / parts; };
    auto at = [](std::vector<T>& w, size_t i) { return w.begin() + static_cast<std::ptrdiff_t>(i); };
    eachPart(parts, [&](size_t k) { std::sort(at(v, bound(k)), at(v, bound(k + 1)), less); });
    std::vector<T> other(v.size());
    for (size_t width = 1; width < parts; width *= 2) {
        eachPart(parts / (2 * width), [&](size_t k) {
            const size_t a = bound(2 * width * k), m = bound(2 * width * k + width),
                         e = bound(2 * width * (k + 1));
            std::merge(std::make_move_iterator(at(v, a)), std::make_move_iterator(at(v, m)),
                       std::make_move_iterator(at(v, m)), std::make_move_iterator(at(v, e)), at(other, a),
                       less);
        });
        v.swap(other);
    }
}

}  // namespace report
