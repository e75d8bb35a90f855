// The loadable SQLite extension zbkcheck: registers the runtime's value check zbk_vc on a
// connection of another program, so that a plain sqlite3 shell (`.load .../zbkcheck`) writes the
// runtime's tables held to the same checks as the runtime. Built from the runtime's own source of
// the function (src/sqlite/sqlite_value_check.cpp).
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include "sqlite/sqlite_value_check.h"

// SQLite finds the entry point by the file's name, zbkcheck.so.
extern "C" __attribute__((visibility("default"))) int sqlite3_zbkcheck_init(
    sqlite3* db, char** error, const sqlite3_api_routines* api) {
    SQLITE_EXTENSION_INIT2(api);
    const int rc = zbk::engine::register_value_check(db);
    if (rc != SQLITE_OK && error != nullptr)
        *error = sqlite3_mprintf("zbkcheck: cannot register %s: %s",
                                 zbk::engine::kValueCheckFunction, sqlite3_errstr(rc));
    return rc;
}
