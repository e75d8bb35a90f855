// The catalog index of a SQLite server: look-ups of the catalog views of tables by owner and
// name without a scan of the whole schema.
#pragma once

#include <sqlite3.h>

#include <string>

#include "common/engine.h"

namespace zbk::engine {

class CatalogIndex;

// Makes the connection answer the file's catalog views of tables from an index of its objects,
// where the file holds the runtime's own definition of them; `out` is the index, or null when
// the file has none of those views. False with `err` set when SQLite refuses it.
bool use_catalog_index(sqlite3* db, CatalogIndex*& out, Error& err);

// Finalizes the statements the index keeps, which would otherwise hold the connection open
// past its close. Called right before the connection closes; null does nothing.
void release_catalog_index(CatalogIndex* index);

// A definition of the connection ran to its end: `code` is the authorizer's code of its one
// action (SQLITE_CREATE_TABLE, SQLITE_DROP_VIEW, ...) and `name` its object. Null does nothing.
void catalog_own_change(CatalogIndex* index, int code, const std::string& name);

// A part of the unit of work was rolled back: the index is read anew.
void catalog_forget(CatalogIndex* index);

}  // namespace zbk::engine
