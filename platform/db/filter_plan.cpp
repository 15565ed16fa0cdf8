#include "platform/db/filter_plan.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/db/errors.h"
#include "platform/db/mdx_format.h"

namespace db {

std::shared_ptr<const FilterExpr> compileFilter(const std::string& text, const HeaderInfo& h) {
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return nullptr;
    return FilterExpr::compile(text, h);
}

bool servesIndexName(const MdxIndex* index, std::string_view indexName) {
    return indexName.empty() || (index && index->findTag(indexName) >= 0);
}

std::shared_ptr<RowOrder> planRowOrder(MdxIndex* index, const DbfFile& file, const std::string& indexName,
                                       const FilterExpr* filter) {
    if (!index) return nullptr;
    const int named = indexName.empty() ? -1 : index->findTag(indexName);
    if (const auto eq = filter ? filter->equalityTest() : std::nullopt) {
        const FieldDef& f = file.info().fields[eq->field];
        const bool keyable = f.type == 'N' || f.type == 'F' || f.type == 'D';
        for (size_t t = 0; keyable && t < index->tagCount(); ++t) {
            if (index->tagField(t) != static_cast<int>(eq->field)) continue;
            if (named >= 0 && static_cast<int>(t) != named) continue;
            std::vector<uint8_t> rec = file.blankRecord();
            try {
                file.encode(eq->field, eq->key, rec.data());
            } catch (const EDatabaseError&) {
                break;  // a value the field cannot hold: no record has it, the scan finds none
            }
            std::vector<uint8_t> key(index->tag(t).keyLength);
            mdx::makeKey(file.info(), f, index->tag(t), rec.data(), key.data());
            return index->walk(t, std::move(key));
        }
    }
    return named >= 0 ? index->walk(static_cast<size_t>(named)) : nullptr;
}

}  // namespace db
