// The catalog views of tables of a SQLite server answered from the connection's catalog index: a
// temporary virtual table over the index of the same name and columns as the file's view, which
// stands in front of the file's view for this connection only. The file itself is not changed,
// so that other programs read its own views as before. A file whose view is not the one the
// runtime writes keeps its own. Being of the temporary schema alone, a look-up prepared over it
// stays valid across the definitions of the file's own schema.
#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sqlite/sqlite_catalog.h"
#include "sqlite/sqlite_catalog_index.h"
#include "sqlite/sqlite_errors.h"
#include "sqlite/sqlite_views.h"

namespace zbk::engine {

namespace {

constexpr const char* kModule = "zbk_catalog_objects";

// The views that are answered from the index: the file's view and the table that stands in
// front, whose arguments are its columns (the owner's column named as in the view).
struct ShadowedView {
    const char* name;
    const char* temp_table;
};

const ShadowedView kShadowedViews[] = {
    {"SYSQMX.SYSTABLES", "CREATE VIRTUAL TABLE temp.\"SYSQMX.SYSTABLES\" USING "
                         "zbk_catalog_objects(CREATOR, NAME, TYPE, DATACAPTURE)"},
    {"MRSYS.SYSTABLES",
     "CREATE VIRTUAL TABLE temp.\"MRSYS.SYSTABLES\" USING zbk_catalog_objects(DBNAME, NAME, TYPE)"},
};

enum Column { kCreator, kName, kType, kCapture };

// The declaration of a table of the module: its arguments name the columns, in the order of
// Column (fewer for a view without the data-capture column); none, the module's own names.
std::string declaration(int argc, const char* const* argv) {
    static const char* const kOwnNames[] = {"creator", "name", "type", "datacapture"};
    static const char* const kTypes[] = {" COLLATE RTRIM", " COLLATE RTRIM", "", ""};
    const int given = argc - 3;  // after the module's, the schema's and the table's names
    const int columns = given > 0 ? (given < 4 ? given : 4) : 4;
    std::string sql = "CREATE TABLE x(";
    for (int i = 0; i < columns; ++i) {
        if (i) sql += ", ";
        std::string name = given > 0 ? argv[3 + i] : kOwnNames[i];
        sql += "\"";
        for (char c : name) {
            if (c == '"') sql += '"';
            sql += c;
        }
        sql += "\"";
        sql += kTypes[i];
    }
    return sql + ")";
}

// The virtual table over the index and its cursor.
struct Table : sqlite3_vtab {
    CatalogIndex* index = nullptr;
};

struct Cursor : sqlite3_vtab_cursor {
    std::shared_ptr<const CatalogSnapshot> snapshot;
    std::vector<int> hits;  // the rows found, when `every_row` is false
    bool every_row = false;
    size_t at = 0;
};

size_t cursor_size(const Cursor& c) {
    if (!c.snapshot) return 0;
    return c.every_row ? c.snapshot->rows.size() : c.hits.size();
}

const CatalogRow& cursor_row(const Cursor& c) {
    return c.snapshot->rows[c.every_row ? c.at : static_cast<size_t>(c.hits[c.at])];
}

// Past the rows of objects the connection dropped, when going through every row.
void skip_gone(Cursor& c) {
    if (!c.every_row || !c.snapshot) return;
    while (c.at < c.snapshot->rows.size() && c.snapshot->rows[c.at].gone) ++c.at;
}

int x_connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out,
              char**) {
    int rc = sqlite3_declare_vtab(db, declaration(argc, argv).c_str());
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
    skip_gone(*c);
    return SQLITE_OK;
}

int x_next(sqlite3_vtab_cursor* cur) {
    auto* c = static_cast<Cursor*>(cur);
    ++c->at;
    skip_gone(*c);
    return SQLITE_OK;
}

int x_eof(sqlite3_vtab_cursor* cur) {
    auto* c = static_cast<Cursor*>(cur);
    return c->at >= cursor_size(*c);
}

int x_column(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int col) {
    auto* c = static_cast<Cursor*>(cur);
    const CatalogRow& r = cursor_row(*c);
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
    // Under the module's name in every connection, and as the temporary tables above.
    m.xCreate = x_connect;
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

std::string column_string(sqlite3_stmt* st, int i) {
    const unsigned char* t = sqlite3_column_text(st, i);
    int n = sqlite3_column_bytes(st, i);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(n)) : "";
}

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
        if (rc == SQLITE_OK) out = index;
        for (const ShadowedView* v : views)
            if (rc == SQLITE_OK) rc = sqlite3_exec(db, v->temp_table, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) index->watch();
    }
    if (rc == SQLITE_OK) return true;
    err = map_sqlite_error(db, rc);
    release_catalog_index(out);
    out = nullptr;
    return false;
}

}  // namespace zbk::engine
