// PostgreSQL's error states mapped to the runtime's by one table. The token is the object, column
// or constraint the error names (from the error's fields where PostgreSQL fills them, else the
// first quoted name of the message); the runtime's named CHECK constraints go by name, as on
// SQLite. Anything not in the table is an engine fault (58004) carrying PostgreSQL's state and
// message.
#include "postgres/pg_errors.h"

#include <libpq-fe.h>

#include <string_view>

#include "common/check_failure.h"
#include "common/interrupt.h"

namespace zbk::engine {

namespace {

// What the token of a state is taken from.
enum class Token { Object, Column, Constraint, Message };

struct StateRule {
    std::string_view pg_state;
    const char* state;
    Token token;
};

constexpr StateRule kStateRules[] = {
    {"42P01", "42704", Token::Object},      // undefined table or view
    {"42704", "42704", Token::Object},      // undefined object (an index)
    {"3F000", "42704", Token::Object},      // undefined schema
    {"42P07", "42710", Token::Object},      // table, view or index exists
    {"42710", "42710", Token::Object},      // object exists
    {"42701", "42711", Token::Column},      // column exists
    {"42703", "42703", Token::Column},      // undefined column
    {"42702", "42702", Token::Column},      // ambiguous column
    {"42809", "42809", Token::Object},      // wrong object type
    {"42601", "42601", Token::Message},     // syntax
    {"23505", "23505", Token::Constraint},  // duplicate key
    {"23502", "23502", Token::Column},      // NULL into NOT NULL
    {"22001", "22001", Token::Column},      // string too long
    {"22003", "22003", Token::Column},      // number out of range
    {"22P02", "22003", Token::Message},     // not a number where a number goes
    {"22007", "22007", Token::Message},     // malformed datetime
    {"22008", "22007", Token::Message},     // datetime field out of range
    {"22012", "22012", Token::Message},     // division by zero
    {"53200", "53200", Token::Message},     // out of shared memory: the lock table is full
    {"55P03", "57033", Token::Object},      // lock wait ran out (lock_timeout)
    {"40P01", "57033", Token::Object},      // deadlock
    {"57014", "57033", Token::Object},      // statement cancelled (statement_timeout)
    {"25P02", "58004", Token::Message},     // the unit of work had already failed
};

std::string field(const pg_result* res, int code) {
    const char* v = PQresultErrorField(res, code);
    return v ? v : "";
}

// The first "quoted" name of a message.
std::string quoted_name(const std::string& msg) {
    size_t a = msg.find('"');
    if (a == std::string::npos) return "";
    size_t b = msg.find('"', a + 1);
    return b == std::string::npos ? "" : msg.substr(a + 1, b - a - 1);
}

std::string token_of(const pg_result* res, Token t, const std::string& msg) {
    std::string v;
    switch (t) {
        case Token::Column: v = field(res, PG_DIAG_COLUMN_NAME); break;
        case Token::Constraint: v = field(res, PG_DIAG_CONSTRAINT_NAME); break;
        case Token::Object: {
            std::string table = field(res, PG_DIAG_TABLE_NAME);
            std::string schema = field(res, PG_DIAG_SCHEMA_NAME);
            if (!table.empty()) v = schema.empty() ? table : schema + "." + table;
            break;
        }
        case Token::Message: return msg;
    }
    if (v.empty()) v = quoted_name(msg);
    return v.empty() ? msg : v;
}

}  // namespace

std::string one_line(std::string_view text) {
    std::string out;
    bool gap = false;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == '\t') {
            gap = true;
            continue;
        }
        if (gap && !out.empty() && out.back() != ' ') out += ' ';
        gap = false;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string libpq_text(const char* text, std::string* state) {
    std::string kept;
    std::string_view all = text ? text : "";
    while (!all.empty()) {
        size_t nl = all.find('\n');
        std::string_view line = all.substr(0, nl == std::string_view::npos ? all.size() : nl + 1);
        all.remove_prefix(line.size());
        if (line.substr(0, 9) != "LOCATION:") kept += line;
    }
    std::string msg = one_line(kept);
    if (state) state->clear();
    for (std::string_view severity : {"FATAL:  ", "PANIC:  ", "ERROR:  "}) {
        size_t at = msg.find(severity);
        if (at == std::string::npos) continue;
        size_t p = at + severity.size();
        if (msg.size() < p + 7 || msg.compare(p + 5, 2, ": ") != 0) continue;
        if (state) *state = msg.substr(p, 5);
        msg.replace(at, severity.size(), "PostgreSQL ");
        break;
    }
    return msg;
}

std::string pg_reason(const pg_result* res, const std::string& fallback) {
    std::string msg = res ? field(res, PG_DIAG_MESSAGE_PRIMARY) : "";
    std::string state = res ? field(res, PG_DIAG_SQLSTATE) : "";
    if (msg.empty()) return libpq_text(fallback.c_str());
    return one_line(state.empty() ? msg : "PostgreSQL " + state + ": " + msg);
}

bool pg_fatal(const pg_result* res) {
    std::string severity = res ? field(res, PG_DIAG_SEVERITY_NONLOCALIZED) : "";
    return severity == "FATAL" || severity == "PANIC";
}

Error map_pg_error(const pg_result* res, const std::string& fallback) {
    if (!res) {
        std::string text = libpq_text(fallback.c_str());
        return Error{"58004", text, text};
    }
    std::string msg = one_line(field(res, PG_DIAG_MESSAGE_PRIMARY));
    if (msg.empty()) msg = libpq_text(fallback.c_str());
    std::string state = field(res, PG_DIAG_SQLSTATE);
    if (state == "23514") {
        return check_failure(field(res, PG_DIAG_CONSTRAINT_NAME), msg);
    }
    // A cancel: the program's interruption once it asked for one, else a statement timeout.
    if (state == "57014" && interrupt::requested()) return Error{"57014", msg, msg};
    for (const auto& r : kStateRules)
        if (state == r.pg_state) return Error{r.state, token_of(res, r.token, msg), msg};
    std::string full = pg_reason(res, fallback);
    return Error{"58004", full, full};
}

}  // namespace zbk::engine
