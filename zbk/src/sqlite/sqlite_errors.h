// Mapping of SQLite result codes and messages to the runtime's SQLSTATEs and tokens.
#pragma once

#include "common/engine.h"

struct sqlite3;

namespace zbk::engine {

// The mapped error of the last failing call on `db` whose result code was `rc`.
Error map_sqlite_error(sqlite3* db, int rc);
// The same for a result code and message known without a handle (open failures).
Error map_sqlite_error(int extended_rc, const std::string& msg);

}  // namespace zbk::engine
