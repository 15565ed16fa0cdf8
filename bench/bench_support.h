// What the benchmark programs share: the generated sample tables, temporary directories removed at exit,
// the file mapped for the floors, and the medians the summaries print.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "platform/db/dbffile.h"
#include "platform/db/fields.h"
#include "platform/db/table.h"
#include "register/core/record_layout.h"
#include "tools/sample_data.h"

namespace bench {

// A 2001 sample of records records as dir/name, generated once (under a part name, renamed when complete,
// so that an interrupted run leaves no half table) and kept for the next run.
inline std::filesystem::path sampleTable(const std::filesystem::path& dir, const std::string& name,
                                         const std::string& part, uint32_t records) {
    std::filesystem::create_directories(dir);
    const auto file = dir / name;
    if (!std::filesystem::exists(file)) {
        sample::writeTable(dir / part, sample::YearPlan(2001, sample::defaultSeed(2001), records));
        std::filesystem::rename(dir / part, file);
    }
    return file;
}

// The table of records records the benchmarks share in the build tree.
inline std::filesystem::path sharedTable(uint32_t records, const std::string& partPrefix = "ny-") {
    const std::string n = std::to_string(records);
    return sampleTable(KESP_BENCH_DATA_DIR, "KESP" + n + ".DBF", partPrefix + n + ".dbf", records);
}

// A directory under the system's temporary directory, made when first asked for and removed with its
// contents when the program ends (a table of 1,000,000 records is about 200 MB).
class TempDir {
  public:
    explicit TempDir(std::string prefix) : prefix_(std::move(prefix)) {}
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& path() {
        if (dir_.empty()) {
            std::string tmpl = (std::filesystem::temp_directory_path() / (prefix_ + "-XXXXXX")).string();
            if (!::mkdtemp(tmpl.data())) std::abort();
            dir_ = tmpl;
        }
        return dir_;
    }

  private:
    std::string prefix_;
    std::filesystem::path dir_;
};

// The file mapped into memory, read with the file layer's own decoders and nothing else: the floors.
struct Mapped {
    int fd = -1;
    const uint8_t* data = nullptr;
    size_t size = 0;
    db::HeaderInfo h;
    uint32_t records = 0;  // usable records
    explicit Mapped(const std::filesystem::path& file) {
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        ::fstat(fd, &st);
        size = static_cast<size_t>(st.st_size);
        data = static_cast<const uint8_t*>(::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0));
        h = db::parseHeader(std::span(data, std::min<size_t>(size, 65536)), size, file.filename().string());
        records = db::usableRecordCount(h, size);
    }
    Mapped(const Mapped&) = delete;
    Mapped& operator=(const Mapped&) = delete;
    ~Mapped() {
        ::munmap(const_cast<uint8_t*>(data), size);
        ::close(fd);
    }
    const uint8_t* record(uint32_t i) const { return data + h.headerLength + size_t{i} * h.recordLength; }
    int fieldIndex(const char* name) const {
        for (size_t i = 0; i < h.fields.size(); ++i)
            if (h.fields[i].name == name) return static_cast<int>(i);
        std::abort();
    }
    const db::FieldDef& field(const char* name) const {
        return h.fields[static_cast<size_t>(fieldIndex(name))];
    }
};

// The dataset's plain walk of an open year table: First, then Next until Eof, reading every field of the
// record through its field object. The floor of the report benchmarks.
class FieldWalk {
  public:
    explicit FieldWalk(db::TTable& t) {
        for (const auto& f : reg::FileFields()) {
            if (f.type == 'D')
                fields_.push_back(std::make_unique<db::TDateField>(t, f.name));
            else if (f.type == 'C')
                fields_.push_back(std::make_unique<db::TStringField>(t, f.name, static_cast<int>(f.length)));
            else if (f.type == 'L')
                fields_.push_back(std::make_unique<db::TBooleanField>(t, f.name));
            else if (f.name == "ENHET")
                fields_.push_back(std::make_unique<db::TSmallintField>(t, f.name));
            else
                fields_.push_back(std::make_unique<db::TFloatField>(t, f.name));
        }
    }
    double walk(db::TTable& t) const {
        double sum = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            for (const auto& f : fields_) {
                switch (f->DataType()) {
                    case db::TFieldType::ftFloat:
                        sum += f->AsFloat();
                        break;
                    case db::TFieldType::ftSmallint:
                        sum += f->AsInteger();
                        break;
                    case db::TFieldType::ftDate:
                        sum += f->AsDateTime();
                        break;
                    case db::TFieldType::ftString:
                        sum += static_cast<double>(f->AsString().size());
                        break;
                    case db::TFieldType::ftBoolean:
                        sum += f->AsBoolean();
                        break;
                }
            }
        }
        return sum;
    }

  private:
    std::vector<std::unique_ptr<db::TField>> fields_;
};

// Median seconds per iteration of each benchmark, by function name, from its repetitions.
class MedianCollector : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> median;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" && r.iterations > 0)
                median[r.run_name.function_name] =
                    r.real_accumulated_time / static_cast<double>(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

// One line of a summary: label, the ratio of a's seconds to b's, and the aim when there is one (aim > 0);
// nothing when either is missing. width pads the label.
inline void printRatio(const std::map<std::string, double>& seconds, int width, const char* label,
                       const std::string& a, const std::string& b, double aim) {
    const auto ia = seconds.find(a), ib = seconds.find(b);
    if (ia == seconds.end() || ib == seconds.end() || ib->second <= 0) return;
    const double r = ia->second / ib->second;
    std::printf("  %-*s %8.2fx", width, label, r);
    if (aim > 0) std::printf("   (mål: under %.1fx%s)", aim, r <= aim ? "" : "  IKKE NÅDD");
    std::printf("\n");
}

}  // namespace bench
