// Statements of a SQLite connection kept by their text after use, so that the same text prepared
// again is not parsed and planned again. Only a statement that no definition of the file's own
// schema can change is kept: one that reads nothing but the temporary schema (the catalog
// look-ups) or no object at all (transaction control).
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sqlite/sqlite_catalog.h"

namespace zbk::engine {

// What a kept statement was valid at: the catalog index's rollbacks and the temporary schema's
// version when it was prepared. Either moved, the statement is prepared anew.
struct KeptState {
    int rollbacks = -1;
    int temp_version = -1;
};

class KeptStatements {
public:
    KeptStatements(sqlite3* db, CatalogIndex* index) : db_(db), index_(index) {}
    ~KeptStatements() { close(); }
    KeptStatements(const KeptStatements&) = delete;
    KeptStatements& operator=(const KeptStatements&) = delete;

    // The state the connection is in now; `rollbacks` stays -1 when it cannot be known.
    KeptState now();
    // Whether an idle statement of this text is kept.
    bool has(std::string_view text) const;
    // An idle statement of this text still valid in `state`, with what its preparation noted,
    // or null.
    sqlite3_stmt* take(std::string_view text, const KeptState& state, SchemaNote& note);
    // A statement done with, reset: kept when it may be (`state` being the one it was prepared
    // or taken in), finalized otherwise.
    void give(std::string_view text, sqlite3_stmt* st, const SchemaNote& note,
              const KeptState& state);
    // Finalizes every kept statement; a statement given back later is finalized at once.
    void close();

    static bool may_keep(const SchemaNote& note);

private:
    struct Entry {
        std::string text;
        sqlite3_stmt* st;
        SchemaNote note;
        KeptState state;
    };

    sqlite3* db_;
    CatalogIndex* index_;
    sqlite3_stmt* temp_version_ = nullptr;
    std::vector<Entry> entries_;  // the oldest first
    bool closed_ = false;
};

}  // namespace zbk::engine
