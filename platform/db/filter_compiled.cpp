#include "platform/db/filter_compiled.h"

#include <variant>

#include "platform/db/field_codec.h"
#include "platform/rtl/datetime.h"

namespace db::detail {

bool readNumber(const HeaderInfo& h, const FieldDef& f, const uint8_t* record, double& out) {
    const Value v = decodeField(h, f, record);
    if (const double* d = std::get_if<double>(&v)) {
        out = *d;
        return true;
    }
    return false;
}

bool validDateBytes(const uint8_t* p) {
    for (int i = 0; i < 8; ++i)
        if (!isDigit(p[i])) return false;
    const int m = (p[4] - '0') * 10 + (p[5] - '0');
    const int d = (p[6] - '0') * 10 + (p[7] - '0');
    static constexpr int kDays[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1 || d > kDays[m]) return false;
    if (p[0] == '0' && p[1] == '0' && p[2] == '0' && p[3] == '0') return false;  // there is no year 0
    if (m == 2 && d == 29) {
        const int y = (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
        return rtl::IsValidDate(y, m, d);
    }
    return true;
}

}  // namespace db::detail
