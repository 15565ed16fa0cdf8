// Another user of a year table, as a program of its own: appends records or deletes one through the
// engine (the production index kept in step), then ends.
//   kesp_other_user FILE append N SEED   N new records; prints nothing
//   kesp_other_user FILE delete SEED     deletes a live record chosen by SEED; prints its record number
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <random>
#include <string>

#include "platform/db/fields.h"
#include "platform/db/table.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::filesystem::path file = argv[1];
    const std::string what = argv[2];
    try {
        db::TTable t;
        db::TFloatField grnr{t, "GRNR"}, mor{t, "MOR"}, far{t, "FAR"}, kar{t, "KAR"}, volum{t, "VOLUM"},
            levert{t, "LEVERT"};
        db::TDateField dato{t, "DATO"};
        db::TBooleanField vraket{t, "ALTVRAKET"};
        t.setDatabaseName(file.parent_path().string());
        t.setTableName(file.filename().string());
        t.Open();
        std::mt19937 rng(static_cast<unsigned>(std::stoul(argv[argc - 1])));
        if (what == "append" && argc == 5) {
            const int n = std::stoi(argv[3]);
            // Values of the records already there, so that the filters find the new ones too.
            t.Last();
            const double first = t.IsEmpty() ? 1 : grnr.AsFloat();
            const double female = t.IsEmpty() ? 100 : mor.AsFloat(), male = t.IsEmpty() ? 200 : far.AsFloat();
            const double day = t.IsEmpty() ? 36900 : dato.AsFloat();
            for (int i = 0; i < n; ++i) {
                t.Append();
                grnr.setAsFloat(first + 1 + i);
                mor.setAsFloat(rng() % 2 ? female : female + 1);
                far.setAsFloat(male);
                kar.setAsFloat(static_cast<double>(rng() % 5 + 1));
                volum.setAsFloat(static_cast<double>(rng() % 3000));
                levert.setAsFloat(static_cast<double>(rng() % 20));
                dato.setAsFloat(day - static_cast<double>(rng() % 5));
                vraket.setAsBoolean(rng() % 2 == 0);
                t.Post();
            }
            return 0;
        }
        if (what == "delete" && argc == 4) {
            const size_t rows = t.RecordCount();
            if (rows == 0) return 0;
            t.MoveToRow(rng() % rows);
            const uint32_t recno = t.RecNo();
            t.Delete();
            std::printf("%u\n", recno);
            return 0;
        }
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
