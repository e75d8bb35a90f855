// The catalog views of a PostgreSQL server, per platform: views over PostgreSQL's own catalog.
#pragma once

#include <string>
#include <vector>

#include "common/names.h"

namespace zbk {

// The schemas and CREATE VIEW statements of the platform's catalog, in creation order.
std::vector<std::string> pg_catalog_views(const Platform& platform);

}  // namespace zbk
