// The catalog index of a SQLite server: look-ups of the catalog views of tables by owner and
// name without a scan of the whole schema.
#pragma once

#include <sqlite3.h>

#include "engine.h"

namespace zbk::engine {

// Makes the connection answer the file's catalog views of tables from an index of its objects,
// where the file holds the runtime's own definition of them. False with `err` set when SQLite
// refuses it.
bool use_catalog_index(sqlite3* db, Error& err);

}  // namespace zbk::engine
