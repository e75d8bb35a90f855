// Fuzz target for the SQL translator: the input is translated as one statement and, cut by
// split_script, statement by statement, with the default schema ME. Besides never crashing,
// every result must hold what the translator promises:
// - a refusal carries 42601 / -104 and a message;
// - a success carries 00000, a non-empty SQLite text that SQLite parses as exactly one
//   statement (names may be unknown to the empty database, the syntax must be right), and as
//   many parameters as the statement has '?' markers outside literals, names and comments.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "translate.h"

namespace {

sqlite3* db = nullptr;

const zbk::sql::Context kContext{"ME"};

// '?' markers outside '...', "...", X'...', "--" comments and /* */ comments.
int markers_in(std::string_view text) {
    int count = 0;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) quote = 0;  // a doubled quote closes and reopens
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (text.substr(i, 2) == "--") {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (text.substr(i, 2) == "/*") {
            size_t end = text.find("*/", i + 2);
            if (end == std::string_view::npos) break;
            i = end + 1;
        } else if (c == '?') {
            ++count;
        }
    }
    return count;
}

[[noreturn]] void fail(const char* what, std::string_view input, const std::string& detail) {
    fprintf(stderr, "fuzz_translate: %s\n  input: %.*s\n  %s\n", what,
            static_cast<int>(input.size()), input.data(), detail.c_str());
    abort();
}

bool only_blanks(const char* s) {
    for (; *s != '\0'; ++s)
        if (strchr(" \t\r\n\f\v", *s) == nullptr) return false;
    return true;
}

// SQLite's own word on the emitted text: a syntax error, or a second statement, is a fault of
// the translator; unknown tables and functions are expected in an empty database.
void check_sqlite_syntax(std::string_view input, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()) + 1, &stmt, &tail);
    std::string error = rc == SQLITE_OK ? "" : sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    if (rc == SQLITE_OK && tail != nullptr && !only_blanks(tail))
        fail("more than one SQLite statement emitted", input, sql);
    // Judged by the start of SQLite's message: other messages ("no such view: ...") echo a
    // name, and a delimited name may hold any of these words.
    const std::string_view e(error);
    if (e == "incomplete input" || e.starts_with("unrecognized token:") ||
        (e.starts_with("near ") && e.ends_with("syntax error")))
        fail("SQLite refuses the syntax of the emitted text", input, sql + "\n  " + error);
}

void check_one(std::string_view text) {
    zbk::sql::Translation t = zbk::sql::translate(text, kContext);
    // The same parse for PostgreSQL: what one dialect refuses the other refuses, with the same
    // markers and object.
    zbk::sql::Context pg_context = kContext;
    pg_context.dialect = zbk::sql::Dialect::Postgres;
    zbk::sql::Translation pg = zbk::sql::translate(text, pg_context);
    if (pg.ok != t.ok || pg.param_count != t.param_count || pg.object != t.object)
        fail("the PostgreSQL translation differs in outcome, markers or object", text,
             pg.sqlite + "\n  " + pg.message);
    if (!t.ok) {
        if (t.sqlstate != "42601" || t.sqlcode != -104 || t.message.empty())
            fail("refusal without 42601 / -104 and a message", text, t.sqlstate + " " + t.message);
        return;
    }
    if (t.sqlstate != "00000" || t.sqlite.empty())
        fail("success without 00000 or SQLite text", text, t.sqlstate);
    int markers = markers_in(text);
    if (t.param_count != markers)
        fail("param_count differs from the markers", text,
             std::to_string(t.param_count) + " counted, " + std::to_string(markers) + " markers");
    // SQLite reads a text only up to a NUL, which a string literal may hold.
    if (t.sqlite.find('\0') == std::string::npos) check_sqlite_syntax(text, t.sqlite);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    check_one(text);
    for (const std::string& statement : zbk::sql::split_script(text)) check_one(statement);
    return 0;
}
