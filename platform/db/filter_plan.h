// How the rows a filter and an index name ask for are found: the filter compiled for a file's fields, and
// the tag of the production index that serves the order, or the filter's one key.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/db/dbffile.h"
#include "platform/db/filter_expr.h"
#include "platform/db/header.h"
#include "platform/db/mdx_index.h"
#include "platform/db/rowsource.h"

namespace db {

// The filter text compiled for a file's fields; nullptr when it lets every record pass. Throws as
// FilterExpr::compile does.
std::shared_ptr<const FilterExpr> compileFilter(const std::string& text, const HeaderInfo& h);

// Whether the index has a tag of that name (ignoring case); an empty name is the natural order, always there.
bool servesIndexName(const MdxIndex* index, std::string_view indexName);

// The order the rows take from the index name and the filter: the named tag; or, when the filter tests a
// number or date field for one value and a tag keys that field (the named one, or any while the order is
// natural), only that key's entries of the tag, so that the records are found without a scan. Equal keys
// stand in record order, so the natural order stays natural. nullptr: the natural order, by a scan.
std::shared_ptr<RowOrder> planRowOrder(MdxIndex* index, const DbfFile& file, const std::string& indexName,
                                       const FilterExpr* filter);

}  // namespace db
