// The value check of the runtime's tables on SQLite: one function, zbk_vc(TYPE, VALUE), that every
// column's named CHECK constraint calls with its declared type (CHAR(18), DECIMAL(7,2),
// TIMESTAMP, ...). It is built into the runtime and, from the same source, into the loadable
// extension zbkcheck (zbk/ext/), so that a plain sqlite3 shell can write the tables too.
#pragma once

#ifdef ZBK_SQLITE_EXTENSION
#include <sqlite3ext.h>
#else
#include <sqlite3.h>
#endif

namespace zbk::engine {

// The function's name, as the CHECK constraints call it.
inline constexpr const char* kValueCheckFunction = "zbk_vc";

// Registers zbk_vc on a connection (deterministic and innocuous, so that it may run from the
// schema with trusted_schema off). SQLite's result code.
int register_value_check(sqlite3* db);

}  // namespace zbk::engine
