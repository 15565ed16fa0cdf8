// kesp_raw_scan TABELL.DBF: the floor of kesp-rapport as a whole process. Maps the table and parses every
// field of every live record raw (bench/raw_fields.h), as BM_RawScan does, and prints the fields' sum, so
// that a timing from outside sets the report's whole run against the plainest pass over the same bytes.
#include <cstdio>

#include "bench/bench_support.h"
#include "bench/raw_fields.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Bruk: kesp_raw_scan TABELL.DBF\n", stderr);
        return 2;
    }
    const bench::Mapped m(argv[1]);
    double sum = 0;
    for (uint32_t r = 0; r < m.records; ++r) {
        const uint8_t* rec = m.record(r);
        if (rec[0] != '*') sum += bench::rawFields(m.h, rec);
    }
    std::printf("%.0f\n", sum);
    return 0;
}
