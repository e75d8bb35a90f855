// The catalog index of a SQLite server. The file's catalog views of tables compute the owner and
// the name of every object of the schema table for each look-up, which makes every look-up a scan
// of the whole schema. A connection instead answers those views from an index of the file's
// objects by owner and name, kept in memory (sqlite_catalog_table.cpp shows it as the views).
//
// One rule says whether the index holds the file's objects: the file's schema version (which
// every definition, of this connection or another, raises by one, and a rollback takes back) is
// the one the index was read at, and no rollback happened since. A definition of the connection
// itself is taken into the index as it runs, so that the next look-up need not read it again;
// the connection's authorizer notes which statements define or roll back while they are
// prepared, and its rollback hook tells of the rollbacks SQLite makes on its own.
#include "sqlite/sqlite_catalog.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sqlite/sqlite_catalog_index.h"

namespace zbk::engine {

namespace {

// The objects of the file's views, by the rules of CatalogRow.
const char* const kRowsSql = "SELECT rowid, type, name FROM main.sqlite_master";
// The same for the objects whose name fits a pattern.
const char* const kMatchingRowsSql =
    "SELECT rowid, type, name FROM main.sqlite_master WHERE name GLOB ?";
// The data-capture column of one object, as the views compute it: first by the row it was
// found at, then, when that row holds another object by now, by its name.
const char* const kCaptureByRowSql =
    "SELECT name, CASE WHEN type = 'table' AND instr(sql, '/*zbk:datacapture*/') > 0 "
    "THEN 'Y' ELSE 'N' END FROM main.sqlite_master WHERE rowid = ?";
const char* const kCaptureByNameSql =
    "SELECT CASE WHEN type = 'table' AND instr(sql, '/*zbk:datacapture*/') > 0 "
    "THEN 'Y' ELSE 'N' END FROM main.sqlite_master WHERE type IN ('table', 'view') AND name = ?";
// The file's schema version.
const char* const kVersionSql = "PRAGMA main.schema_version";

// A row of the schema table as a row of the views; false when the views do not show it.
bool view_row(sqlite3_stmt* st, CatalogRow& r) {
    const unsigned char* type = sqlite3_column_text(st, 1);
    if (!type) return false;
    bool table = std::strcmp(reinterpret_cast<const char*>(type), "table") == 0;
    if (!table && std::strcmp(reinterpret_cast<const char*>(type), "view") != 0) return false;
    const unsigned char* name = sqlite3_column_text(st, 2);
    int n = sqlite3_column_bytes(st, 2);
    if (!name) return false;
    std::string_view full(reinterpret_cast<const char*>(name), static_cast<size_t>(n));
    size_t dot = full.find('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    r.rowid = sqlite3_column_int64(st, 0);
    r.table = table;
    r.capture = 0;
    r.full.assign(full);
    r.dot = dot;
    return true;
}

bool key_less(const CatalogRow& a, std::string_view creator, std::string_view name) {
    int c = a.creator_key().compare(creator);
    return c != 0 ? c < 0 : a.name_key() < name;
}

std::string column_string(sqlite3_stmt* st, int i) {
    const unsigned char* t = sqlite3_column_text(st, i);
    int n = sqlite3_column_bytes(st, i);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(n)) : "";
}

// A GLOB pattern that every name of the owner and name fits, blanks before the '.' or at the
// end included.
std::string name_pattern(std::string_view creator, std::string_view name) {
    std::string p;
    auto add = [&p](std::string_view v) {
        for (char ch : v) {
            if (ch == '*' || ch == '?' || ch == '[') {
                p += '[';
                p += ch;
                p += ']';
            } else {
                p += ch;
            }
        }
    };
    add(creator);
    p += "*.";
    add(name);
    p += '*';
    return p;
}

// One definition of the connection, applied to a state of the index. A dropped object's row
// stays where it is, marked gone, and leaves the order by name: the other rows keep their places
// and a drop costs a look-up by name rather than a pass over every row.
void apply(CatalogSnapshot& s, int action, const std::string& name) {
    const bool drop = action == SQLITE_DROP_TABLE || action == SQLITE_DROP_VIEW;
    if (!drop && action != SQLITE_CREATE_TABLE && action != SQLITE_CREATE_VIEW) return;
    size_t dot = name.find('.');
    if (dot == std::string::npos || dot == 0) return;  // not an object of the views
    if (drop) {
        const std::string_view full(name);
        const std::string_view creator = rtrimmed(full.substr(0, dot));
        const std::string_view object = rtrimmed(full.substr(dot + 1));
        const auto& rows = s.rows;
        auto it = std::lower_bound(s.by_name.begin(), s.by_name.end(), 0, [&](int i, int) {
            return key_less(rows[static_cast<size_t>(i)], creator, object);
        });
        while (it != s.by_name.end()) {
            CatalogRow& r = s.rows[static_cast<size_t>(*it)];
            if (r.creator_key() != creator || r.name_key() != object) break;
            if (r.full != name) {
                ++it;
                continue;
            }
            r.gone = true;
            it = s.by_name.erase(it);
        }
        return;
    }
    // A new object takes the next row of the schema table, whose number is not read: it gets a
    // negative one of its own, since SQLite tells the rows of one look-up apart by their numbers
    // (alternatives joined by OR are looked up one by one, and a row found twice is kept once).
    // Its data-capture column is then read by its name.
    CatalogRow r;
    r.rowid = s.next_new_rowid--;
    r.table = action == SQLITE_CREATE_TABLE;
    r.full = name;
    r.dot = dot;
    int at = static_cast<int>(s.rows.size());
    s.rows.push_back(std::move(r));
    const CatalogRow& added = s.rows.back();
    const auto& rows = s.rows;
    // After every row of the same owner and name: the new one comes last in the table.
    auto pos = std::upper_bound(s.by_name.begin(), s.by_name.end(), at,
                                [&rows, &added](int, int b) {
                                    const CatalogRow& other = rows[static_cast<size_t>(b)];
                                    return key_less(added, other.creator_key(), other.name_key());
                                });
    s.by_name.insert(pos, at);
}

// The authorizer's actions that define an object of the index's kind or one beside it; other
// changes of the schema (ALTER TABLE, triggers) move the schema version without a note, and the
// index is read again.
constexpr int kDefinitions[] = {SQLITE_CREATE_TABLE, SQLITE_CREATE_VIEW,  SQLITE_DROP_TABLE,
                                SQLITE_DROP_VIEW,    SQLITE_CREATE_INDEX, SQLITE_DROP_INDEX};

}  // namespace

std::string_view rtrimmed(std::string_view v) {
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return v;
}

// Notes into the statement being prepared; allows everything.
int CatalogIndex::authorize(void* self, int action, const char* a1, const char*, const char* db,
                            const char*) {
    SchemaNote* n = static_cast<CatalogIndex*>(self)->noting_;
    if (!n) return SQLITE_OK;
    // A table read without its columns (SELECT COUNT(*) FROM T) comes with the schema as the
    // statement names it, none for an unqualified name: that may be any schema.
    const bool on_table = action == SQLITE_READ || action == SQLITE_INSERT ||
                          action == SQLITE_UPDATE || action == SQLITE_DELETE;
    if (db ? std::strcmp(db, "temp") != 0 : on_table) n->main_objects = true;
    if (std::find(std::begin(kDefinitions), std::end(kDefinitions), action) !=
        std::end(kDefinitions)) {
        n->definitions += !db || std::strcmp(db, "main") != 0 ? 2 : 1;
        n->action = action;
        n->name = a1 ? a1 : "";
    } else if ((action == SQLITE_TRANSACTION || action == SQLITE_SAVEPOINT) && a1 &&
               sqlite3_stricmp(a1, "ROLLBACK") == 0) {
        n->rolls_back = true;
    }
    return SQLITE_OK;
}

void CatalogIndex::watch() {
    sqlite3_set_authorizer(db_, authorize, this);
    sqlite3_rollback_hook(
        db_, [](void* self) { static_cast<CatalogIndex*>(self)->rolled_back(); }, this);
}

void CatalogIndex::release() {
    for (sqlite3_stmt** st : {&version_, &rows_, &matching_, &by_row_, &by_name_}) {
        sqlite3_finalize(*st);
        *st = nullptr;
    }
    rolled_back();
}

// The rule.
bool CatalogIndex::valid(int version) const { return snapshot_ && version == version_of_snapshot_; }

// The objects may be those of any earlier state: the index is read anew.
void CatalogIndex::rolled_back() {
    snapshot_.reset();
    looked_up_at_ = -1;
    ++rollbacks_;
}

void CatalogIndex::ran(const SchemaNote& note, bool done, bool writes) {
    if (note.rolls_back) return rolled_back();
    if (done && writes && note.definitions == 1) own_change(note.action, note.name);
}

// A definition of this connection has just run. When nothing else changed the schema since the
// index was read (the version moved by exactly this one), the index takes the change and the new
// version; otherwise it is read anew at the next look-up.
void CatalogIndex::own_change(int action, const std::string& name) {
    if (!snapshot_) return;
    int version = 0;
    if (read_version(version) != SQLITE_OK) return rolled_back();
    if (version == version_of_snapshot_) return;
    if (version != version_of_snapshot_ + 1) return rolled_back();
    if (snapshot_.use_count() > 1) snapshot_ = std::make_shared<CatalogSnapshot>(*snapshot_);
    apply(*snapshot_, action, name);
    version_of_snapshot_ = version;
}

// The index is read again on the second look-up at a schema version it does not hold: the first
// one reads only the rows of its name, so that a look-up after each change the index did not
// take costs one pass over the schema table, and look-ups between two such changes none.
int CatalogIndex::find(std::string_view creator, const std::string_view* name,
                       std::shared_ptr<const CatalogSnapshot>& snap, std::vector<int>& hits) {
    int version = 0;
    int rc = read_version(version);
    if (rc != SQLITE_OK) return rc;
    if (!valid(version)) {
        if (name && looked_up_at_ != version) {
            looked_up_at_ = version;
            return matching(creator, *name, snap, hits);
        }
        rc = rebuild(version);
        if (rc != SQLITE_OK) return rc;
    }
    snap = snapshot_;
    const auto& rows = snap->rows;
    const auto& order = snap->by_name;
    auto first = std::lower_bound(order.begin(), order.end(), 0, [&](int i, int) {
        return name ? key_less(rows[i], creator, *name) : rows[i].creator_key() < creator;
    });
    hits.clear();
    for (auto it = first; it != order.end(); ++it) {
        const CatalogRow& r = rows[static_cast<size_t>(*it)];
        if (r.creator_key() != creator || (name && r.name_key() != *name)) break;
        hits.push_back(*it);
    }
    if (!name) std::sort(hits.begin(), hits.end());
    return SQLITE_OK;
}

int CatalogIndex::all(std::shared_ptr<const CatalogSnapshot>& snap) {
    int version = 0;
    int rc = read_version(version);
    if (rc == SQLITE_OK && !valid(version)) rc = rebuild(version);
    if (rc != SQLITE_OK) return rc;
    snap = snapshot_;
    return SQLITE_OK;
}

char CatalogIndex::capture(const CatalogRow& r) {
    if (r.capture) return r.capture;
    if (!r.table) return r.capture = 'N';
    char v = 0;
    if (r.rowid > 0 && prepared(by_row_, kCaptureByRowSql) == SQLITE_OK) {
        sqlite3_bind_int64(by_row_, 1, r.rowid);
        if (sqlite3_step(by_row_) == SQLITE_ROW && column_string(by_row_, 0) == r.full)
            v = column_string(by_row_, 1) == "Y" ? 'Y' : 'N';
        sqlite3_reset(by_row_);
    }
    if (v) return r.capture = v;
    if (prepared(by_name_, kCaptureByNameSql) != SQLITE_OK) return 0;
    sqlite3_bind_text64(by_name_, 1, r.full.data(), r.full.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    int rc = sqlite3_step(by_name_);
    if (rc == SQLITE_ROW)
        v = column_string(by_name_, 0) == "Y" ? 'Y' : 'N';
    else if (rc == SQLITE_DONE)
        v = 'N';
    sqlite3_reset(by_name_);
    return v;
}

int CatalogIndex::prepared(sqlite3_stmt*& st, const char* sql) {
    if (st) return SQLITE_OK;
    return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
}

int CatalogIndex::read_version(int& out) {
    int rc = prepared(version_, kVersionSql);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(version_);
    if (rc == SQLITE_ROW) out = sqlite3_column_int(version_, 0);
    sqlite3_reset(version_);
    return rc == SQLITE_ROW ? SQLITE_OK : rc == SQLITE_DONE ? SQLITE_ERROR : rc;
}

// Reads every row at `version`, read before them: should another connection change the schema
// in between (outside a unit of work), the rows are the newer ones and the next look-up, finding
// the newer version, reads them again.
int CatalogIndex::rebuild(int version) {
    snapshot_.reset();
    auto s = std::make_shared<CatalogSnapshot>();
    int rc = prepared(rows_, kRowsSql);
    if (rc != SQLITE_OK) return rc;
    CatalogRow r;
    while ((rc = sqlite3_step(rows_)) == SQLITE_ROW)
        if (view_row(rows_, r)) s->rows.push_back(std::move(r));
    sqlite3_reset(rows_);
    if (rc != SQLITE_DONE) return rc;
    s->by_name.resize(s->rows.size());
    for (size_t i = 0; i < s->rows.size(); ++i) s->by_name[i] = static_cast<int>(i);
    const auto& rows = s->rows;
    std::sort(s->by_name.begin(), s->by_name.end(), [&rows](int a, int b) {
        const CatalogRow& x = rows[static_cast<size_t>(a)];
        const CatalogRow& y = rows[static_cast<size_t>(b)];
        int c = x.creator_key().compare(y.creator_key());
        if (c != 0) return c < 0;
        c = x.name_key().compare(y.name_key());
        return c != 0 ? c < 0 : a < b;
    });
    snapshot_ = std::move(s);
    version_of_snapshot_ = version;
    return SQLITE_OK;
}

int CatalogIndex::matching(std::string_view creator, std::string_view name,
                           std::shared_ptr<const CatalogSnapshot>& snap, std::vector<int>& hits) {
    int rc = prepared(matching_, kMatchingRowsSql);
    if (rc != SQLITE_OK) return rc;
    std::string pattern = name_pattern(creator, name);
    sqlite3_bind_text64(matching_, 1, pattern.data(), pattern.size(), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
    auto s = std::make_shared<CatalogSnapshot>();
    CatalogRow r;
    while ((rc = sqlite3_step(matching_)) == SQLITE_ROW)
        if (view_row(matching_, r) && r.creator_key() == creator && r.name_key() == name)
            s->rows.push_back(std::move(r));
    sqlite3_reset(matching_);
    if (rc != SQLITE_DONE) return rc;
    hits.clear();
    for (size_t i = 0; i < s->rows.size(); ++i) hits.push_back(static_cast<int>(i));
    snap = std::move(s);
    return SQLITE_OK;
}

void release_catalog_index(CatalogIndex* index) {
    if (index) index->release();
}

void catalog_note(CatalogIndex* index, SchemaNote* note) {
    if (index) index->note(note);
}

int catalog_rollbacks(const CatalogIndex* index) { return index ? index->rollbacks() : 0; }

void catalog_ran(CatalogIndex* index, const SchemaNote& note, bool done, bool writes) {
    if (index) index->ran(note, done, writes);
}

}  // namespace zbk::engine
