// Servers read back directly: SQLite files opened read-only so that the reading changes nothing,
// PostgreSQL databases through the system catalog (pg_servers.h).
#include "server_state.h"

#include "pg_servers.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace sweep {

namespace fs = std::filesystem;

namespace {

// Turns the contents of an instance's servers into text that can be compared across runs. SQLite
// files are read through this read-only handle and query(), PostgreSQL databases through PgServer,
// and both yield rows in the same text form. A dump maps each object to its definition followed by
// its sorted rows, with chosen columns masked, and diff() compares two such maps. A null db means
// that the file could not be opened, which callers test before running a query.
struct Db {
    sqlite3* db = nullptr;
    explicit Db(const fs::path& file) {
        // SQLite usually hands back a handle even when opening fails, and it must be closed.
        // Setting it to null marks the failure and makes the destructor's close a no-op.
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        }
    }
    ~Db() { sqlite3_close(db); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
};

// In SQLite a dotted name such as RZV.PRUNE_SALES is one table name; without the quotes it would
// be read as a schema and a table.
std::string quoted(const std::string& name) {
    std::string q = "\"";
    for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// The type is asked first, because the text conversion in the default case may change what SQLite
// reports for the column.
std::string value_text(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
        case SQLITE_NULL: return "\\N";
        case SQLITE_BLOB: {
            // An empty blob comes back as a null pointer with length 0; the loop then does not run
            // and the result is X''.
            auto p = static_cast<const unsigned char*>(sqlite3_column_blob(st, i));
            int n = sqlite3_column_bytes(st, i);
            std::string s = "X'";
            char hex[3];
            for (int k = 0; k < n; ++k) {
                std::snprintf(hex, sizeof hex, "%02X", p[k]);
                s += hex;
            }
            return s + "'";
        }
        default: {
            auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            // The length is taken after the conversion to text, so it counts the bytes of that
            // text, and embedded zero bytes are kept.
            return std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, i)));
        }
    }
}

// Runs a query; returns false with `error` set when it cannot be prepared or stepped.
bool query(sqlite3* db, const std::string& sql, std::vector<std::string>* columns,
           std::vector<Row>& rows, std::string* error = nullptr) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        if (error) *error = sqlite3_errmsg(db);
        sqlite3_finalize(st);
        return false;
    }
    int n = sqlite3_column_count(st);
    // The names are known once the statement is prepared, so an empty table still reports its
    // columns.
    if (columns)
        for (int i = 0; i < n; ++i) columns->emplace_back(sqlite3_column_name(st, i));
    int rc;
    // rc outlives the loop to tell a normal end (SQLITE_DONE) from an error such as a locked file.
    // Rows read before an error stay in `rows`.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        Row r;
        for (int i = 0; i < n; ++i) r.push_back(value_text(st, i));
        rows.push_back(std::move(r));
    }
    if (rc != SQLITE_DONE && error) *error = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

}  // namespace

std::string integrity(const fs::path& db) {
    Db d(db);
    if (!d.db) return "cannot open " + db.string();
    std::vector<Row> rows;
    std::string error;
    if (!query(d.db, "PRAGMA integrity_check", nullptr, rows, &error)) return error;
    std::string all;
    // A sound file gives the single row "ok"; otherwise there is a row for each problem, joined
    // here with "; ".
    for (const auto& r : rows) all += (all.empty() ? "" : "; ") + r.at(0);
    return all;
}

namespace {

// A qualified name "S.N" as PostgreSQL's quoted name.
std::string pg_name(const std::string& name) {
    // Splits at the first dot, so RZV.PRUNE_SALES becomes "RZV"."PRUNE_SALES". A name without a
    // dot, such as zbk_server, is left to the search path.
    size_t dot = name.find('.');
    if (dot == std::string::npos) return quoted(name);
    return quoted(name.substr(0, dot)) + "." + quoted(name.substr(dot + 1));
}

// The type stays empty when the name has no dot, when no table or view has it, and also when the
// connection failed, since query() then adds no rows.
Table pg_read_table(const fs::path& instance, const std::string& server, const std::string& name) {
    Table t;
    PgServer db(instance, server);
    std::vector<Row> type;
    size_t dot = name.find('.');
    if (dot == std::string::npos) return t;
    db.query("SELECT CASE c.relkind WHEN 'v' THEN 'view' ELSE 'table' END FROM pg_class c JOIN "
             "pg_namespace n ON n.oid = c.relnamespace WHERE c.relkind IN ('r', 'v') AND "
             "n.nspname = '" +
                 name.substr(0, dot) + "' AND c.relname = '" + name.substr(dot + 1) + "'",
             type);
    if (type.empty()) return t;
    t.type = type[0][0];
    db.query("SELECT * FROM " + pg_name(name), t.rows, &t.columns);
    return t;
}

// Every object of a PostgreSQL server with a qualified name, and the runtime's own table: its
// definition (columns, constraints; a view's query; an index's), then its rows, sorted.
void pg_dump_server(const fs::path& instance, const std::string& server, const Ignored& ignored,
                    Dump& dump) {
    PgServer db(instance, server);
    if (!db.error().empty()) {
        // Stored under the server's name alone, so that diff() shows an unreachable server rather
        // than passing it over.
        dump[server].push_back("cannot open: " + db.error());
        return;
    }
    std::vector<Row> objects;
    // Gives each object's key, kind and definition. Columns come in attnum order and constraints
    // by name, so equal schemas give equal text; attnum > 0 leaves out system columns. COALESCE
    // matters because joining NULL to a string gives NULL: a table without constraints would lose
    // its whole definition. The backslash makes the underscore in pg_ literal for LIKE.
    db.query(
        "SELECT CASE WHEN n.nspname = 'public' THEN c.relname ELSE n.nspname || '.' || c.relname "
        "END, CASE c.relkind WHEN 'r' THEN 'table' WHEN 'v' THEN 'view' ELSE 'index' END, "
        "CASE c.relkind WHEN 'v' THEN pg_get_viewdef(c.oid) WHEN 'i' THEN pg_get_indexdef(c.oid) "
        "ELSE (SELECT string_agg(a.attname || ' ' || format_type(a.atttypid, a.atttypmod) || "
        "CASE WHEN a.attnotnull THEN ' NOT NULL' ELSE '' END || COALESCE(' DEFAULT ' || "
        "pg_get_expr(d.adbin, d.adrelid), ''), ', ' ORDER BY a.attnum) FROM pg_attribute a LEFT "
        "JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum WHERE a.attrelid = "
        "c.oid AND a.attnum > 0 AND NOT a.attisdropped) || COALESCE((SELECT '; ' || "
        "string_agg(k.conname || ' ' || pg_get_constraintdef(k.oid), ', ' ORDER BY k.conname) "
        "FROM pg_constraint k WHERE k.conrelid = c.oid), '') END FROM pg_class c JOIN "
        "pg_namespace n ON n.oid = c.relnamespace WHERE c.relkind IN ('r', 'v', 'i') AND "
        "((n.nspname NOT IN ('public', 'information_schema', 'SYSQMX', 'MRSYS') AND n.nspname NOT "
        "LIKE 'pg\\_%') OR (n.nspname = 'public' AND c.relname = 'zbk_server')) ORDER BY 1",
        objects);
    for (const auto& o : objects) {
        auto& lines = dump[server + " " + o[0]];
        lines.push_back(o[1] + ": " + o[2]);
        // Views and indexes are covered by their definition; only tables have their rows listed.
        if (o[1] != "table") continue;
        std::vector<std::string> cols;
        std::vector<Row> rows;
        db.query("SELECT * FROM " + pg_name(o[0]), rows, &cols);
        std::vector<std::string> shown;
        for (const auto& r : rows) {
            std::string line;
            // cols and r come from the same query, so index i names the value's column. With the
            // second column ignored, the row (7, x, NULL) becomes "7 | * | \N".
            for (size_t i = 0; i < r.size(); ++i)
                line += (i ? " | " : "") +
                        (ignored.count({o[0], cols[i]}) ? std::string("*") : r[i]);
            shown.push_back(line);
        }
        // A SELECT without ORDER BY promises no order, so unsorted rows could differ between equal
        // tables.
        std::sort(shown.begin(), shown.end());
        for (auto& s : shown) lines.push_back("  " + s);
    }
}

}  // namespace

Table read_table(const fs::path& instance, const std::string& server, const std::string& name) {
    if (on_postgres()) return pg_read_table(instance, server, name);
    Table t;
    Db d(instance / "servers" / (server + ".db"));
    if (!d.db) return t;
    std::vector<Row> type;
    // Without a match the table is returned with an empty type, the same answer as for a file that
    // cannot be opened.
    query(d.db, "SELECT type FROM sqlite_master WHERE name = '" + name + "'", nullptr, type);
    if (type.empty()) return t;
    t.type = type[0][0];
    query(d.db, "SELECT * FROM " + quoted(name), &t.columns, t.rows);
    return t;
}

Dump dump_instance(const fs::path& instance, const Ignored& ignored) {
    Dump dump;
    std::vector<fs::path> files;
    // This form of the iterator throws when the servers folder is missing, while pg_servers()
    // takes that as no servers.
    for (const auto& e : fs::directory_iterator(instance / "servers"))
        if (e.path().extension() == ".db") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    // Both kinds of server are looked for whatever on_postgres() says; the files present decide
    // what is dumped.
    for (const auto& server : pg_servers(instance)) pg_dump_server(instance, server, ignored, dump);
    for (const auto& file : files) {
        std::string server = file.stem().string();
        Db d(file);
        if (!d.db) {
            dump[server].push_back("cannot open");
            continue;
        }
        std::vector<Row> objects;
        // Picks names with a dot anywhere, which includes the automatic indexes SQLite names after
        // such a table. Those have no SQL text, so their definition shows as \N.
        query(d.db,
              "SELECT type, name, sql FROM sqlite_master WHERE name LIKE '%.%' OR name = "
              "'zbk_server' ORDER BY name",
              nullptr, objects);
        for (const auto& o : objects) {
            auto& lines = dump[server + " " + o[1]];
            lines.push_back(o[0] + ": " + o[2]);
            if (o[0] != "table") continue;
            std::vector<std::string> cols;
            std::vector<Row> rows;
            query(d.db, "SELECT * FROM " + quoted(o[1]), &cols, rows);
            std::vector<std::string> shown;
            for (const auto& r : rows) {
                std::string line;
                // Masks and joins values exactly as the PostgreSQL dump does, so the lines have
                // the same shape on either engine.
                for (size_t i = 0; i < r.size(); ++i)
                    line += (i ? " | " : "") +
                            (ignored.count({o[1], cols[i]}) ? std::string("*") : r[i]);
                shown.push_back(line);
            }
            std::sort(shown.begin(), shown.end());
            for (auto& s : shown) lines.push_back("  " + s);
        }
    }
    return dump;
}

std::vector<std::string> diff(const Dump& want, const Dump& got, size_t limit) {
    std::vector<std::string> out;
    // Lines past the limit are dropped silently, so the result's size is no count of the
    // differences.
    auto add = [&](const std::string& s) {
        if (out.size() < limit) out.push_back(s);
    };
    for (const auto& [key, lines] : want) {
        auto it = got.find(key);
        if (it == got.end()) {
            add("missing " + key);
            continue;
        }
        if (it->second == lines) continue;
        std::vector<std::string> a = lines, b = it->second, only_a, only_b;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        // set_difference needs sorted input, hence the sorted copies. It counts duplicates: a row
        // held twice in `want` and once in `got` leaves one "want" line.
        std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(only_a));
        std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(only_b));
        for (const auto& l : only_a) add(key + " want: " + l);
        for (const auto& l : only_b) add(key + " got:  " + l);
        if (only_a.empty() && only_b.empty()) add(key + " rows differ in count");
    }
    // The loop above walks only the keys of `want`, so objects found only in `got` are caught
    // here, each shown with its first line, the definition.
    for (const auto& [key, lines] : got)
        if (!want.count(key)) add("extra " + key + (lines.empty() ? "" : " (" + lines[0] + ")"));
    return out;
}

}  // namespace sweep
