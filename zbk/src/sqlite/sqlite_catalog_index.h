// The catalog index of a SQLite server: the file's tables and views by owner and name, kept in
// memory for one connection, and the one rule that says whether it still holds the file's
// objects. The virtual table that answers the catalog views from it is sqlite_catalog_table.cpp.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sqlite/sqlite_catalog.h"

namespace zbk::engine {

// The comparison of the views' name columns ignores trailing blanks.
std::string_view rtrimmed(std::string_view v);

// A table or view of the file as a row of the catalog views: an object whose name has an owner
// before its first '.'; the owner is the text before that '.', the name the rest.
struct CatalogRow {
    int64_t rowid = 0;  // its row of the schema table; one of its own below 0 when not read
    bool table = false;
    mutable char capture = 0;  // 'Y', 'N', or 0 while not read
    bool gone = false;         // dropped by the connection since the rows were read
    std::string full;          // owner.name
    size_t dot = 0;            // where the owner ends

    std::string_view creator() const { return std::string_view(full).substr(0, dot); }
    std::string_view name() const { return std::string_view(full).substr(dot + 1); }
    std::string_view creator_key() const { return rtrimmed(creator()); }
    std::string_view name_key() const { return rtrimmed(name()); }
};

// One state of the file's objects; cursors keep the one they started on.
struct CatalogSnapshot {
    std::vector<CatalogRow> rows;  // in the order of the schema table, the gone ones kept
    std::vector<int> by_name;      // the rows not gone by owner and name, then in the order above
    int64_t next_new_rowid = -1;   // for an object a definition of the connection adds
};

class CatalogIndex {
public:
    explicit CatalogIndex(sqlite3* db) : db_(db) {}
    ~CatalogIndex() { release(); }
    CatalogIndex(const CatalogIndex&) = delete;
    CatalogIndex& operator=(const CatalogIndex&) = delete;

    // Sets the connection's authorizer and rollback hook to this index. Once, before the
    // connection prepares its first statement: setting an authorizer makes SQLite prepare every
    // statement again.
    void watch();
    // Finalizes the index's own statements: a connection closes only once none is left.
    void release();

    void note(SchemaNote* note) { noting_ = note; }
    void ran(const SchemaNote& note, bool done, bool writes);

    // The rows of one owner and name (`name` null: of one owner), in the order of the schema
    // table, as they are now: SQLITE_OK with `snap` and `hits` set, or SQLite's error code.
    int find(std::string_view creator, const std::string_view* name,
             std::shared_ptr<const CatalogSnapshot>& snap, std::vector<int>& hits);
    // Every row, as they are now.
    int all(std::shared_ptr<const CatalogSnapshot>& snap);
    // The data-capture column of a row: 'Y' or 'N', or 0 when it cannot be read.
    char capture(const CatalogRow& r);

    sqlite3* db() const { return db_; }
    int rollbacks() const { return rollbacks_; }

private:
    static int authorize(void* self, int action, const char* a1, const char* a2, const char* db,
                         const char* trigger);
    bool valid(int version) const;
    void rolled_back();
    void own_change(int action, const std::string& name);
    int prepared(sqlite3_stmt*& st, const char* sql);
    int read_version(int& out);
    int rebuild(int version);
    int matching(std::string_view creator, std::string_view name,
                 std::shared_ptr<const CatalogSnapshot>& snap, std::vector<int>& hits);

    sqlite3* db_;
    sqlite3_stmt* version_ = nullptr;
    sqlite3_stmt* rows_ = nullptr;
    sqlite3_stmt* matching_ = nullptr;
    sqlite3_stmt* by_row_ = nullptr;
    sqlite3_stmt* by_name_ = nullptr;
    std::shared_ptr<CatalogSnapshot> snapshot_;  // null until read and after a rollback
    int version_of_snapshot_ = 0;   // the file's schema version `snapshot_` holds the objects of
    int looked_up_at_ = -1;         // the schema version of the last look-up without the index
    SchemaNote* noting_ = nullptr;  // the statement being prepared, for the authorizer
    int rollbacks_ = 0;
};

}  // namespace zbk::engine
