#include "platform/db/filter_compiled.h"

#include <variant>

#include "platform/db/field_codec.h"

namespace db::detail {

bool readNumber(const HeaderInfo& h, const FieldDef& f, const uint8_t* record, double& out) {
    const Value v = decodeField(h, f, record);
    if (const double* d = std::get_if<double>(&v)) {
        out = *d;
        return true;
    }
    return false;
}

}  // namespace db::detail
