// The catalog views of a server, per platform: SQL over SQLite's own schema table, using only
// built-in functions so that a plain sqlite3 shell can read the file.
#pragma once

#include <string>
#include <vector>

#include "common/names.h"

namespace zbk {

// CREATE VIEW statements of the platform's catalog, in creation order.
std::vector<std::string> catalog_views(const Platform& platform);

// The CREATE VIEW statement of the catalog view of that name, or "" when there is none.
std::string catalog_view_definition(const char* name);

}  // namespace zbk
