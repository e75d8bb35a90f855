// SQLite's result codes and messages mapped to SQLSTATEs. Constraint failures go by extended
// result code; the runtime's named CHECK constraints (zbk_len_, zbk_range_, zbk_ts_) by name;
// name errors by the message prefix SQLite uses for them. Anything else is an engine fault
// (58004) carrying SQLite's message.
#include "sqlite/sqlite_errors.h"

#include <sqlite3.h>

#include <string_view>

#include "common/check_failure.h"
#include "sqlite/sqlite_lock_wait.h"

namespace zbk::engine {

namespace {

// Messages of SQLITE_ERROR that name an object: prefix, state, and the text that ends the name
// (empty: the name runs to the end of the message).
struct MessageRule {
    std::string_view prefix;
    const char* state;
    std::string_view name_end;
};

constexpr MessageRule kMessageRules[] = {
    {"no such table: ", "42704", ""},
    {"no such view: ", "42704", ""},
    {"no such index: ", "42704", ""},
    {"no such column: ", "42703", ""},
    {"ambiguous column name: ", "42702", ""},
    {"table \"", "42710", "\" already exists"},
    {"index ", "42710", " already exists"},
    {"view ", "42710", " already exists"},
    {"there is already a table named ", "42710", ""},
    {"there is already an index named ", "42710", ""},
    {"duplicate column name: ", "42711", ""},
    {"use DROP TABLE to delete table ", "42809", ""},
    {"use DROP VIEW to delete view ", "42809", ""},
};

// Constraint kinds by extended result code.
struct ConstraintRule {
    int code;
    const char* state;
};

constexpr ConstraintRule kConstraintRules[] = {
    {SQLITE_CONSTRAINT_UNIQUE, "23505"},
    {SQLITE_CONSTRAINT_PRIMARYKEY, "23505"},
    {SQLITE_CONSTRAINT_NOTNULL, "23502"},
};

std::string after_colon(const std::string& msg) {
    size_t p = msg.find(": ");
    return p == std::string::npos ? msg : msg.substr(p + 2);
}

Error engine_fault(const std::string& msg) { return Error{"58004", msg, msg}; }

Error map_constraint(int rc, const std::string& msg) {
    if (rc == SQLITE_CONSTRAINT_CHECK) {
        return check_failure(after_colon(msg), msg);
    }
    for (const auto& r : kConstraintRules)
        if (rc == r.code) return Error{r.state, after_colon(msg), msg};
    return engine_fault(msg);
}

Error map_message(const std::string& msg) {
    std::string_view m(msg);
    for (const auto& r : kMessageRules) {
        if (m.substr(0, r.prefix.size()) != r.prefix) continue;
        std::string_view rest = m.substr(r.prefix.size());
        if (!r.name_end.empty()) {
            if (rest.size() < r.name_end.size() ||
                rest.substr(rest.size() - r.name_end.size()) != r.name_end)
                continue;
            rest.remove_suffix(r.name_end.size());
        }
        return Error{r.state, std::string(rest), msg};
    }
    return engine_fault(msg);
}

}  // namespace

Error map_sqlite_error(int rc, const std::string& msg) {
    switch (rc & 0xff) {
        case SQLITE_CONSTRAINT: return map_constraint(rc, msg);
        // A lock wait that an interruption ended (sqlite_lock_wait) fails as a cancelled
        // statement does.
        case SQLITE_BUSY:
            if (lock_wait_interrupted()) return Error{"57014", "interrupted", "interrupted"};
            return Error{"57033", msg, msg};
        case SQLITE_LOCKED: return Error{"57033", msg, msg};
        case SQLITE_ERROR: return map_message(msg);
        case SQLITE_INTERRUPT:
            lock_wait_interrupted();  // a cancel that came in a wait leaves no mark behind
            return Error{"57014", msg, msg};
        default: return engine_fault(msg);
    }
}

Error map_sqlite_error(sqlite3* db, int rc) {
    int ext = db ? sqlite3_extended_errcode(db) : rc;
    if ((ext & 0xff) != (rc & 0xff)) ext = rc;
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return map_sqlite_error(ext, msg);
}

}  // namespace zbk::engine
