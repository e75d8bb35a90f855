// The catalog index of a SQLite server, as the engine sees it: look-ups of the catalog views of
// tables by owner and name without a scan of the whole schema, and what the engine tells the
// index of the statements it runs.
#pragma once

#include <sqlite3.h>

#include <string>

#include "common/engine.h"

namespace zbk::engine {

class CatalogIndex;

// Makes the connection answer the file's catalog views of tables from an index of its objects,
// where the file holds the runtime's own definition of them; `out` is the index, or null when
// the file has none of those views. The index sets the connection's authorizer and rollback
// hook. False with `err` set when SQLite refuses it.
bool use_catalog_index(sqlite3* db, CatalogIndex*& out, Error& err);

// Finalizes the statements the index keeps, which would otherwise hold the connection open
// past its close. Called right before the connection closes; null does nothing.
void release_catalog_index(CatalogIndex* index);

// What one statement does to the schema, noted by the index's authorizer while the statement
// is prepared: its definitions (one more for each outside the main schema) with the last one's
// action and object, whether it rolls back, and whether it uses an object of a schema other
// than the temporary one.
struct SchemaNote {
    int definitions = 0;
    int action = 0;    // the authorizer's code: SQLITE_CREATE_TABLE, SQLITE_DROP_VIEW, ...
    std::string name;  // the object as SQLite stores it
    bool rolls_back = false;
    bool main_objects = false;
};

// Notes into `note` what the statements the connection prepares do until it is called with null
// (a statement SQLite prepares again by itself is not noted again). Null index does nothing.
void catalog_note(CatalogIndex* index, SchemaNote* note);

// How many rollbacks the index has seen (a number that only grows); 0 for a null index.
int catalog_rollbacks(const CatalogIndex* index);

// A statement noted in `note` ran: to its end (`done`) or not, and `writes` unless it is a
// query. Null index does nothing.
void catalog_ran(CatalogIndex* index, const SchemaNote& note, bool done, bool writes);

}  // namespace zbk::engine
