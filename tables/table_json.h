// A table as JSON text, written straight from its cells into a stream.
#pragma once

#include <cstdio>

#include "tables/data_table.h"

namespace zorvik {

// Writes {"columns":[names…],"rows":[{"label":L,"cells":[text or null…]}…]} and a line
// break to `out`, compact, UTF-8 as it is. Builds no document tree: the memory it takes
// is a buffer of about a megabyte, whatever the size of the table. Returns false when
// the stream refused a write.
bool write_table_json(const DataTable& table, std::FILE* out);

}  // namespace zorvik
