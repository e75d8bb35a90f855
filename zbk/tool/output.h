// Result output of `zbk sql`: an aligned table with a header, or tab-separated rows.
#pragma once

#include <ostream>

#include "zbk/admin.h"

namespace zbk::tool {

// NULL as "-", bytes as X'..', text as fetched; columns padded to their widest value.
void print_table(std::ostream& out, const admin::StatementResult& r);
// One line per row, values separated by a tab, NULL as \N, bytes as X'..', text as fetched.
void print_tsv(std::ostream& out, const admin::StatementResult& r);

}  // namespace zbk::tool
