// The SQL translator of the runtime: turns one statement of the servers' dialect into one SQLite
// statement, or from the same parse into one PostgreSQL statement (the forms that differ are in
// pg_dialect.h; zbk/ENGINES.md lists what the runtime relies on there). Pure function of the
// text and the context: it never touches a database.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zbk::sql {

enum class Kind {
    Select,
    Insert,
    Update,
    Delete,
    CreateTable,
    CreateIndex,
    CreateView,
    DropTable,
    DropView,
    DropIndex,
    AlterTable,
};

// The engine whose SQL is emitted: SQLite (the contract below), or PostgreSQL (pg_dialect.h).
enum class Dialect { Sqlite, Postgres };

struct Context {
    // Schema of unqualified object names (the connection's user id), already upper-case.
    std::string default_schema;
    Dialect dialect = Dialect::Sqlite;
};

struct Translation {
    bool ok = false;
    // On failure: SQLSTATE, SQLCODE and a message naming the offending token or value.
    std::string sqlstate;
    int sqlcode = 0;
    std::string message;
    std::string token;  // the offending token, for SQLERRMC

    Kind kind = Kind::Select;
    std::string sqlite;   // exactly one statement of the context's engine, no trailing ';'
    int param_count = 0;  // number of '?' markers, in text order
    // The object the statement names first (S.N as stored): the table of INSERT/UPDATE/DELETE,
    // the object created, dropped or altered. Empty for SELECT.
    std::string object;
    // CREATE VIEW: its query as emitted and the number of names in its column list (0 without
    // one), so that the runtime can try the query without the view.
    std::string view_query;
    int view_columns = 0;
};

// What the emitted SQLite text relies on (the runtime's side of the contract):
// - Objects S.N are SQLite objects named "S.N" (always emitted quoted).
// - Column types are declared to SQLite as CHAR(n), VARCHAR(n), BITCHAR(n), BITVARCHAR(n)
//   (FOR BIT DATA), SMALLINT, INTEGER, BIGINT, DECIMAL(p,s), TIMESTAMP, DATE, TIME; the runtime
//   reads them back with sqlite3_column_decltype to pad CHAR(n) values on fetch and to tell byte
//   columns. CHAR and VARCHAR columns carry COLLATE RTRIM.
// - Value checks are named CHECK constraints: "zbk_len_<COL>" (string too long, 22001),
//   "zbk_range_<COL>" (number out of range, 22003), "zbk_ts_<COL>" (malformed timestamp, 22007).
// - DATA CAPTURE CHANGES leaves the comment "/*zbk:datacapture*/" inside the CREATE TABLE text,
//   where the catalog view finds it.
// - Special registers become calls of functions the runtime registers on every connection, each
//   returning one value per statement: zbk_current_timestamp(), zbk_current_date(),
//   zbk_current_time(), zbk_current_server(), zbk_user(), zbk_current_schema().
// - Stored schema (tables, defaults, checks, views, indexes) uses only SQLite's built-in functions
//   and collations, so that a plain sqlite3 shell can read and write a server file.
// - DATE and TIME values are text YYYY-MM-DD and HH.MM.SS; zbk_current_date() and
//   zbk_current_time() return them in these forms (checked by "zbk_ts_<COL>" like TIMESTAMP).
// - LIKE with a literal pattern is emitted as GLOB (exact, case-sensitive). LIKE with any other
//   pattern stays LIKE: the runtime sets PRAGMA case_sensitive_like = ON on every connection.
// - A failing check reports "CHECK constraint failed: zbk_len_<COL>" (and so on); the column
//   name after the prefix is the column as stored (folded or delimited).
// The grammar accepted is written down in GRAMMAR.md beside this header.

Translation translate(std::string_view text, const Context& ctx);

// Splits a script into statements at ';' outside string literals and delimited names, dropping
// "--" comments to the end of their line. Empty statements are left out.
std::vector<std::string> split_script(std::string_view script);

}  // namespace zbk::sql
