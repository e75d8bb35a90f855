// The catalog index of a SQLite server. The file's catalog views of tables compute the owner and
// the name of every object of the schema table for each look-up, which makes every look-up a scan
// of the whole schema. A connection instead answers those views from an index of the file's
// objects by owner and name, kept in memory and built again whenever SQLite's own schema of the
// connection changes (a definition of this or another connection, a rollback of one). A
// temporary view of the same name and columns over that index stands in front of the file's
// view for this connection only; the file itself is not changed, so that other programs read its
// own views as before. A file whose view is not the one the runtime writes keeps its own.
#include "sqlite/sqlite_catalog.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sqlite/sqlite_errors.h"
#include "sqlite/sqlite_views.h"

namespace zbk::engine {

namespace {

constexpr const char* kModule = "zbk_catalog_objects";

// The views that are answered from the index: the file's view and the one that stands in front.
struct ShadowedView {
    const char* name;
    const char* temp_view;
};

const ShadowedView kShadowedViews[] = {
    {"SYSQMX.SYSTABLES",
     "CREATE TEMP VIEW \"SYSQMX.SYSTABLES\" (CREATOR, NAME, TYPE, DATACAPTURE) AS SELECT "
     "creator COLLATE RTRIM, name COLLATE RTRIM, type, datacapture FROM zbk_catalog_objects"},
    {"MRSYS.SYSTABLES", "CREATE TEMP VIEW \"MRSYS.SYSTABLES\" (DBNAME, NAME, TYPE) AS SELECT "
                        "creator COLLATE RTRIM, name COLLATE RTRIM, type FROM zbk_catalog_objects"},
};

// The objects of the file's views: tables and views whose name has an owner before its first
// '.'; the owner is the text before that '.', the name the rest.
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
// Run before each use of the index: SQLite prepares it again whenever the connection's schema
// has changed since the last run, which its counter of re-preparations shows.
const char* const kSentinelSql = "SELECT 1 FROM main.sqlite_master LIMIT 1";
// The file's schema counter, which every definition raises by one.
const char* const kCookieSql = "PRAGMA main.schema_version";

enum Column { kCreator, kName, kType, kCapture };

// The comparison of the views' name columns ignores trailing blanks.
std::string_view rtrimmed(std::string_view v) {
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return v;
}

struct Row {
    int64_t rowid = 0;
    bool table = false;
    mutable char capture = 0;  // 'Y', 'N', or 0 while not read
    std::string full;          // owner.name
    size_t dot = 0;            // where the owner ends

    std::string_view creator() const { return std::string_view(full).substr(0, dot); }
    std::string_view name() const { return std::string_view(full).substr(dot + 1); }
    std::string_view creator_key() const { return rtrimmed(creator()); }
    std::string_view name_key() const { return rtrimmed(name()); }
};

// A row of the schema table as a row of the views; false when the views do not show it.
bool view_row(sqlite3_stmt* st, Row& r) {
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

// One state of the file's objects; cursors keep the one they started on.
struct Snapshot {
    std::vector<Row> rows;     // in the order of the schema table
    std::vector<int> by_name;  // the rows by owner and name, then in the order above
    int64_t next_new_rowid = -1;
};

bool key_less(const Row& a, std::string_view creator, std::string_view name) {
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

}  // namespace

class CatalogIndex {
public:
    explicit CatalogIndex(sqlite3* db) : db_(db) {}
    ~CatalogIndex() { release(); }

    // Finalizes the index's own statements: a connection closes only once none is left.
    void release() {
        for (sqlite3_stmt** st : {&sentinel_, &cookie_, &rows_, &matching_, &by_row_, &by_name_}) {
            sqlite3_finalize(*st);
            *st = nullptr;
        }
        forget();
    }

    // After a rollback the objects may be those of any earlier state: the index is built anew.
    void forget() {
        snapshot_.reset();
        generation_ = looked_up_at_ = -1;
    }

    // A definition of this connection has just run: `code` is SQLite's authorizer code of its
    // action and `name` the object as SQLite stores it. When nothing else changed the schema
    // since the index was read (the counter moved by exactly this one), the index takes the
    // change as it is; otherwise it is built anew at the next look-up.
    void own_change(int code, const std::string& name) {
        if (!snapshot_) return;
        int cookie = 0;
        if (read_cookie(cookie) != SQLITE_OK) return forget();
        if (cookie == schema_cookie_) return;
        if (cookie != schema_cookie_ + 1) return forget();
        if (snapshot_.use_count() > 1) snapshot_ = std::make_shared<Snapshot>(*snapshot_);
        apply(*snapshot_, code, name);
        schema_cookie_ = cookie;
    }

    // The rows of one owner and name (`name` null: of one owner), in the order of the schema
    // table, as they are now: SQLITE_OK with `snap` and `hits` set, or SQLite's error code.
    // The index is built again on the second look-up after a change of the schema: the first one
    // reads only the rows of its name, so that a look-up after each definition costs one pass
    // over the schema table and look-ups between two definitions none.
    int find(std::string_view creator, const std::string_view* name,
             std::shared_ptr<const Snapshot>& snap, std::vector<int>& hits) {
        int generation = 0;
        int rc = schema_generation(generation);
        if (rc != SQLITE_OK) return rc;
        bool fresh = false;
        rc = still_current(generation, fresh);
        if (rc != SQLITE_OK) return rc;
        if (!fresh && name && looked_up_at_ != generation) {
            looked_up_at_ = generation;
            return matching(creator, *name, snap, hits);
        }
        if (!fresh) {
            rc = rebuild(generation);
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
            const Row& r = rows[static_cast<size_t>(*it)];
            if (r.creator_key() != creator || (name && r.name_key() != *name)) break;
            hits.push_back(*it);
        }
        if (!name) std::sort(hits.begin(), hits.end());
        return SQLITE_OK;
    }

    // Every row, as they are now.
    int all(std::shared_ptr<const Snapshot>& snap) {
        int generation = 0;
        int rc = schema_generation(generation);
        if (rc != SQLITE_OK) return rc;
        bool fresh = false;
        rc = still_current(generation, fresh);
        if (rc == SQLITE_OK && !fresh) rc = rebuild(generation);
        if (rc != SQLITE_OK) return rc;
        snap = snapshot_;
        return SQLITE_OK;
    }

    // The data-capture column of a row: 'Y' or 'N', or 0 when it cannot be read.
    char capture(const Row& r) {
        if (r.capture) return r.capture;
        if (!r.table) return r.capture = 'N';
        char v = 0;
        if (prepared(by_row_, kCaptureByRowSql) == SQLITE_OK) {
            sqlite3_bind_int64(by_row_, 1, r.rowid);
            if (sqlite3_step(by_row_) == SQLITE_ROW && column_string(by_row_, 0) == r.full)
                v = column_string(by_row_, 1) == "Y" ? 'Y' : 'N';
            sqlite3_reset(by_row_);
        }
        if (v) return r.capture = v;
        if (prepared(by_name_, kCaptureByNameSql) != SQLITE_OK) return 0;
        sqlite3_bind_text64(by_name_, 1, r.full.data(), r.full.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
        int rc = sqlite3_step(by_name_);
        if (rc == SQLITE_ROW)
            v = column_string(by_name_, 0) == "Y" ? 'Y' : 'N';
        else if (rc == SQLITE_DONE)
            v = 'N';
        sqlite3_reset(by_name_);
        return v;
    }

    sqlite3* db() const { return db_; }

private:
    int prepared(sqlite3_stmt*& st, const char* sql) {
        if (st) return SQLITE_OK;
        return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    }

    // Whether the index holds the objects as they are: SQLite's schema has not changed since, or
    // only by the definitions the index took (the file's counter is where the index left it).
    int still_current(int generation, bool& fresh) {
        fresh = false;
        if (!snapshot_) return SQLITE_OK;
        if (generation == generation_) {
            fresh = true;
            return SQLITE_OK;
        }
        int cookie = 0;
        int rc = read_cookie(cookie);
        if (rc != SQLITE_OK) return rc;
        if (cookie == schema_cookie_) {
            generation_ = generation;
            fresh = true;
        }
        return SQLITE_OK;
    }

    int read_cookie(int& out) {
        int rc = prepared(cookie_, kCookieSql);
        if (rc != SQLITE_OK) return rc;
        rc = sqlite3_step(cookie_);
        if (rc == SQLITE_ROW) out = sqlite3_column_int(cookie_, 0);
        sqlite3_reset(cookie_);
        return rc == SQLITE_ROW ? SQLITE_OK : rc == SQLITE_DONE ? SQLITE_ERROR : rc;
    }

    // One definition of this connection, applied to the index.
    static void apply(Snapshot& s, int code, const std::string& name) {
        if (code == SQLITE_DROP_TABLE || code == SQLITE_DROP_VIEW) {
            for (size_t i = s.rows.size(); i-- > 0;) {
                if (s.rows[i].full != name) continue;
                s.rows.erase(s.rows.begin() + static_cast<std::ptrdiff_t>(i));
                int gone = static_cast<int>(i);
                std::vector<int> order;
                order.reserve(s.by_name.size());
                for (int at : s.by_name)
                    if (at != gone) order.push_back(at > gone ? at - 1 : at);
                s.by_name.swap(order);
            }
            return;
        }
        if (code != SQLITE_CREATE_TABLE && code != SQLITE_CREATE_VIEW) return;
        size_t dot = name.find('.');
        if (dot == std::string::npos || dot == 0) return;
        // A new object takes the next row of the schema table, whose number is not read: it gets
        // a negative one of its own, since SQLite tells the rows of one look-up apart by their
        // numbers (alternatives joined by OR are looked up one by one, and a row found twice is
        // kept once). Its data-capture column is then read by its name.
        Row r;
        r.rowid = s.next_new_rowid--;
        r.table = code == SQLITE_CREATE_TABLE;
        r.full = name;
        r.dot = dot;
        int at = static_cast<int>(s.rows.size());
        s.rows.push_back(std::move(r));
        const Row& added = s.rows.back();
        const auto& rows = s.rows;
        // After every row of the same owner and name: the new one comes last in the table.
        auto pos = std::upper_bound(s.by_name.begin(), s.by_name.end(), at,
                                    [&rows, &added](int, int b) {
                                        const Row& other = rows[static_cast<size_t>(b)];
                                        return key_less(added, other.creator_key(),
                                                        other.name_key());
                                    });
        s.by_name.insert(pos, at);
    }

    int schema_generation(int& out) {
        int rc = prepared(sentinel_, kSentinelSql);
        if (rc != SQLITE_OK) return rc;
        rc = sqlite3_step(sentinel_);
        sqlite3_reset(sentinel_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return rc;
        out = sqlite3_stmt_status(sentinel_, SQLITE_STMTSTATUS_REPREPARE, 0);
        return SQLITE_OK;
    }

    int rebuild(int generation) {
        snapshot_.reset();
        auto s = std::make_shared<Snapshot>();
        int rc = prepared(rows_, kRowsSql);
        if (rc != SQLITE_OK) return rc;
        Row r;
        while ((rc = sqlite3_step(rows_)) == SQLITE_ROW)
            if (view_row(rows_, r)) s->rows.push_back(std::move(r));
        sqlite3_reset(rows_);
        if (rc != SQLITE_DONE) return rc;
        rc = read_cookie(schema_cookie_);
        if (rc != SQLITE_OK) return rc;
        s->by_name.resize(s->rows.size());
        for (size_t i = 0; i < s->rows.size(); ++i) s->by_name[i] = static_cast<int>(i);
        const auto& rows = s->rows;
        std::sort(s->by_name.begin(), s->by_name.end(), [&rows](int a, int b) {
            const Row& x = rows[static_cast<size_t>(a)];
            const Row& y = rows[static_cast<size_t>(b)];
            int c = x.creator_key().compare(y.creator_key());
            if (c != 0) return c < 0;
            c = x.name_key().compare(y.name_key());
            return c != 0 ? c < 0 : a < b;
        });
        snapshot_ = std::move(s);
        generation_ = generation;
        return SQLITE_OK;
    }

    int matching(std::string_view creator, std::string_view name,
                 std::shared_ptr<const Snapshot>& snap, std::vector<int>& hits) {
        int rc = prepared(matching_, kMatchingRowsSql);
        if (rc != SQLITE_OK) return rc;
        std::string pattern = name_pattern(creator, name);
        sqlite3_bind_text64(matching_, 1, pattern.data(), pattern.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
        auto s = std::make_shared<Snapshot>();
        Row r;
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

    sqlite3* db_;
    sqlite3_stmt* sentinel_ = nullptr;
    sqlite3_stmt* cookie_ = nullptr;
    sqlite3_stmt* rows_ = nullptr;
    sqlite3_stmt* matching_ = nullptr;
    sqlite3_stmt* by_row_ = nullptr;
    sqlite3_stmt* by_name_ = nullptr;
    std::shared_ptr<Snapshot> snapshot_;
    int generation_ = -1;    // SQLite's schema generation the index was last found current at
    int schema_cookie_ = 0;  // the file's schema counter the index holds the objects of
    int looked_up_at_ = -1;
};

namespace {

// The virtual table over the index and its cursor.
struct Table : sqlite3_vtab {
    CatalogIndex* index = nullptr;
};

struct Cursor : sqlite3_vtab_cursor {
    std::shared_ptr<const Snapshot> snapshot;
    std::vector<int> hits;  // the rows found, when `every_row` is false
    bool every_row = false;
    size_t at = 0;
};

size_t cursor_size(const Cursor& c) {
    if (!c.snapshot) return 0;
    return c.every_row ? c.snapshot->rows.size() : c.hits.size();
}

const Row& cursor_row(const Cursor& c) {
    return c.snapshot->rows[c.every_row ? c.at : static_cast<size_t>(c.hits[c.at])];
}

int x_connect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**) {
    int rc = sqlite3_declare_vtab(
        db, "CREATE TABLE x(creator COLLATE RTRIM, name COLLATE RTRIM, type, datacapture)");
    if (rc != SQLITE_OK) return rc;
    auto* t = new Table{};
    t->index = static_cast<CatalogIndex*>(aux);
    *out = t;
    return SQLITE_OK;
}

int x_disconnect(sqlite3_vtab* v) {
    delete static_cast<Table*>(v);
    return SQLITE_OK;
}

// Equality on the owner, or on the owner and the name, is looked up in the index; SQLite still
// tests every constraint on the rows found, so that the index only has to find every row that
// can match. A constraint with a collation other than the columns' own or the binary one, which
// can match values the index would not find, is left to that test over every row.
constexpr int kByCreator = 1;
constexpr int kByObject = 2;

int x_best_index(sqlite3_vtab*, sqlite3_index_info* info) {
    int eq[2] = {-1, -1};
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
        if (c.iColumn != kCreator && c.iColumn != kName) continue;
        const char* coll = sqlite3_vtab_collation(info, i);
        if (!coll || (sqlite3_stricmp(coll, "RTRIM") != 0 && sqlite3_stricmp(coll, "BINARY") != 0))
            continue;
        if (eq[c.iColumn] < 0) eq[c.iColumn] = i;
    }
    info->idxNum = 0;
    info->estimatedCost = 1e6;
    info->estimatedRows = 100000;
    if (eq[kCreator] < 0) return SQLITE_OK;
    info->aConstraintUsage[eq[kCreator]].argvIndex = 1;
    info->idxNum = kByCreator;
    info->estimatedCost = 100;
    info->estimatedRows = 100;
    if (eq[kName] >= 0) {
        info->aConstraintUsage[eq[kName]].argvIndex = 2;
        info->idxNum = kByObject;
        info->estimatedCost = 1;
        info->estimatedRows = 1;
    }
    return SQLITE_OK;
}

int x_open(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    auto* c = new Cursor{};
    *out = c;
    return SQLITE_OK;
}

int x_close(sqlite3_vtab_cursor* cur) {
    delete static_cast<Cursor*>(cur);
    return SQLITE_OK;
}

// The text of a constraint's value, or false when it is not text: another type of value is
// compared by SQLite's own rules over every row.
bool text_value(sqlite3_value* v, std::string& out) {
    if (sqlite3_value_type(v) != SQLITE_TEXT) return false;
    const unsigned char* t = sqlite3_value_text(v);
    int n = sqlite3_value_bytes(v);
    if (!t) return false;
    out.assign(
        rtrimmed(std::string_view(reinterpret_cast<const char*>(t), static_cast<size_t>(n))));
    return true;
}

int x_filter(sqlite3_vtab_cursor* cur, int idx, const char*, int argc, sqlite3_value** argv) {
    auto* c = static_cast<Cursor*>(cur);
    auto* t = static_cast<Table*>(cur->pVtab);
    c->snapshot.reset();
    c->hits.clear();
    c->every_row = false;
    c->at = 0;
    std::string creator, name;
    int rc = SQLITE_OK;
    if (idx != 0 && argc >= 1 && text_value(argv[0], creator)) {
        std::string_view n;
        bool by_object = idx == kByObject && argc >= 2 && text_value(argv[1], name);
        if (by_object) n = name;
        rc = t->index->find(creator, by_object ? &n : nullptr, c->snapshot, c->hits);
    } else {
        c->every_row = true;
        rc = t->index->all(c->snapshot);
    }
    if (rc != SQLITE_OK) {
        c->snapshot.reset();
        sqlite3_free(t->zErrMsg);
        t->zErrMsg = sqlite3_mprintf("%s", sqlite3_errmsg(t->index->db()));
        return rc;
    }
    return SQLITE_OK;
}

int x_next(sqlite3_vtab_cursor* cur) {
    ++static_cast<Cursor*>(cur)->at;
    return SQLITE_OK;
}

int x_eof(sqlite3_vtab_cursor* cur) {
    auto* c = static_cast<Cursor*>(cur);
    return c->at >= cursor_size(*c);
}

int x_column(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int col) {
    auto* c = static_cast<Cursor*>(cur);
    const Row& r = cursor_row(*c);
    switch (col) {
        case kCreator:
            sqlite3_result_text64(ctx, r.creator().data(), r.creator().size(), SQLITE_TRANSIENT,
                                  SQLITE_UTF8);
            break;
        case kName:
            sqlite3_result_text64(ctx, r.name().data(), r.name().size(), SQLITE_TRANSIENT,
                                  SQLITE_UTF8);
            break;
        case kType: sqlite3_result_text(ctx, r.table ? "T" : "V", 1, SQLITE_STATIC); break;
        default: {
            auto* t = static_cast<Table*>(cur->pVtab);
            char v = t->index->capture(r);
            if (!v) {
                sqlite3_result_error(ctx, sqlite3_errmsg(t->index->db()), -1);
                return SQLITE_ERROR;
            }
            sqlite3_result_text(ctx, v == 'Y' ? "Y" : "N", 1, SQLITE_STATIC);
        }
    }
    return SQLITE_OK;
}

int x_rowid(sqlite3_vtab_cursor* cur, sqlite3_int64* out) {
    *out = cursor_row(*static_cast<Cursor*>(cur)).rowid;
    return SQLITE_OK;
}

sqlite3_module make_module() {
    sqlite3_module m{};
    m.iVersion = 0;
    m.xCreate = nullptr;  // the table exists in every connection under the module's name only
    m.xConnect = x_connect;
    m.xBestIndex = x_best_index;
    m.xDisconnect = x_disconnect;
    m.xDestroy = x_disconnect;
    m.xOpen = x_open;
    m.xClose = x_close;
    m.xFilter = x_filter;
    m.xNext = x_next;
    m.xEof = x_eof;
    m.xColumn = x_column;
    m.xRowid = x_rowid;
    return m;
}

const sqlite3_module kModuleMethods = make_module();

// The shadowed views whose definition in the file is the runtime's own.
int runtime_views(sqlite3* db, std::vector<const ShadowedView*>& out) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(
        db, "SELECT name, sql FROM main.sqlite_master WHERE type = 'view' AND name IN (?, ?)", -1,
        &st, nullptr);
    if (rc != SQLITE_OK) return rc;
    sqlite3_bind_text(st, 1, kShadowedViews[0].name, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, kShadowedViews[1].name, -1, SQLITE_STATIC);
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::string name = column_string(st, 0), sql = column_string(st, 1);
        for (const auto& v : kShadowedViews)
            if (name == v.name && sql == catalog_view_definition(v.name)) out.push_back(&v);
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

}  // namespace

bool use_catalog_index(sqlite3* db, CatalogIndex*& out, Error& err) {
    out = nullptr;
    std::vector<const ShadowedView*> views;
    int rc = runtime_views(db, views);
    if (rc == SQLITE_OK && !views.empty()) {
        auto* index = new CatalogIndex(db);
        rc = sqlite3_create_module_v2(db, kModule, &kModuleMethods, index,
                                      [](void* p) { delete static_cast<CatalogIndex*>(p); });
        if (rc == SQLITE_OK) {
            out = index;
            sqlite3_rollback_hook(
                db, [](void* p) { static_cast<CatalogIndex*>(p)->forget(); }, index);
        }
        for (const ShadowedView* v : views)
            if (rc == SQLITE_OK) rc = sqlite3_exec(db, v->temp_view, nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) return true;
    err = map_sqlite_error(db, rc);
    release_catalog_index(out);
    out = nullptr;
    return false;
}

void release_catalog_index(CatalogIndex* index) {
    if (index) index->release();
}

void catalog_own_change(CatalogIndex* index, int code, const std::string& name) {
    if (index) index->own_change(code, name);
}

void catalog_forget(CatalogIndex* index) {
    if (index) index->forget();
}

}  // namespace zbk::engine
