// The loop that picks the rows of a run of records laid end to end, as the file holds them: shared by the
// compiled filters, whose tests it inlines, and the cursor's row source.
#pragma once

#include <cstddef>
#include <cstdint>

namespace db::detail {

// The live records (not marked deleted) among count laid end to end from run that pass test: their indices
// into out, in order, stopping once max have passed. Returns how many passed; read is how many records were
// looked at (all of them, or through the last that passed).
template <class Test>
uint32_t selectRun(const Test& test, const uint8_t* run, uint32_t count, size_t len, uint32_t max,
                   uint32_t* out, uint32_t& read) {
    uint32_t n = 0;
    const uint8_t* rec = run;
    for (uint32_t i = 0; i < count; ++i, rec += len) {
        if (rec[0] != '*' && test(rec)) {
            out[n] = i;
            if (++n == max) {
                read = i + 1;
                return n;
            }
        }
    }
    read = count;
    return n;
}

}  // namespace db::detail
