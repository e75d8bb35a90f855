// The in-memory test database: register functions, the value check, catalog stand-ins, run
// helpers.
#include "test_db.h"

#include <stdexcept>

#include "sqlite/sqlite_value_check.h"

namespace sqltest {
namespace {

// Gives the translator tests an in-memory SQLite database in which translated statements can run.
// The constructor opens it, registers functions that return fixed register values, so results
// depend on neither clock nor user, then adds the value check and creates the views. run()
// translates a statement and hands it to raw() only if it was accepted; raw() prepares, binds,
// steps to the end and returns the rows as text. values() cuts a compact list into strings whose
// first characters tell raw() which type to bind.
void constant_text(sqlite3_context* c, int, sqlite3_value**) {
    const char* v = static_cast<const char*>(sqlite3_user_data(c));
    sqlite3_result_text(c, v, -1, SQLITE_STATIC);
}

struct Register {
    const char* name;
    const char* value;
};

// Each value travels as its function's user data and is returned with SQLITE_STATIC, so SQLite
// keeps the pointer without copying; the text must outlive every connection, as these literals do.
constexpr Register kRegisters[] = {
    {"zbk_current_timestamp", "2024-05-06-07.08.09.123456"},
    {"zbk_current_date", "2024-05-06"},
    {"zbk_current_time", "07.08.09"},
    {"zbk_current_server", "SRV1"},
    {"zbk_user", "ME"},
    {"zbk_current_schema", "ME"},
};

// Stand-ins for the runtime's catalog views, over SQLite's own schema table.
constexpr const char* kCatalog[] = {
    "CREATE VIEW \"SYSQMX.SYSTABLES\" AS SELECT "
    "substr(name, 1, instr(name, '.') - 1) COLLATE RTRIM AS CREATOR, "
    "substr(name, instr(name, '.') + 1) COLLATE RTRIM AS NAME, "
    "CASE type WHEN 'table' THEN 'T' ELSE 'V' END AS TYPE, "
    "CASE WHEN instr(sql, '/*zbk:datacapture*/') > 0 THEN 'Y' ELSE 'N' END AS DATACAPTURE "
    "FROM sqlite_schema WHERE type IN ('table', 'view') AND instr(name, '.') > 0",
    "CREATE VIEW \"MRSYS.SYSTABLES\" AS SELECT "
    "substr(name, 1, instr(name, '.') - 1) COLLATE RTRIM AS DBNAME, "
    "substr(name, instr(name, '.') + 1) COLLATE RTRIM AS NAME, "
    "CASE type WHEN 'table' THEN 'T' ELSE 'V' END AS TYPE "
    "FROM sqlite_schema WHERE type IN ('table', 'view') AND instr(name, '.') > 0",
    "CREATE VIEW \"SYSQMX.SYSINDEXES\" AS SELECT "
    "substr(name, 1, instr(name, '.') - 1) COLLATE RTRIM AS CREATOR, "
    "substr(name, instr(name, '.') + 1) COLLATE RTRIM AS NAME, "
    "substr(tbl_name, 1, instr(tbl_name, '.') - 1) COLLATE RTRIM AS TBCREATOR, "
    "substr(tbl_name, instr(tbl_name, '.') + 1) COLLATE RTRIM AS TBNAME, "
    "CASE WHEN sql LIKE 'CREATE UNIQUE%' THEN 'U' ELSE 'D' END AS UNIQUERULE "
    "FROM sqlite_schema WHERE type = 'index' AND instr(name, '.') > 0",
};

// Expects a hex digit of either case. The OR with 0x20 folds capitals: 'F' becomes 'f', 5 past
// 'a', giving 15.
int hex_value(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

}  // namespace

// Apostrophes stay on a quoted piece so that raw() can tell text from numbers: "'a, b' , 12,N"
// gives 'a, b' with its apostrophes, then 12, then N. Repeated commas add no empty value.
std::vector<std::string> values(const std::string& spec) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < spec.size()) {
        while (i < spec.size() && (spec[i] == ' ' || spec[i] == ',')) ++i;
        if (i >= spec.size()) break;
        size_t j = i;
        if (spec[i] == '\'') {
            // A quoted piece ends at the next apostrophe, so commas and blanks inside it survive
            // but an apostrophe cannot be part of it.
            j = spec.find('\'', i + 1) + 1;
        } else {
            while (j < spec.size() && spec[j] != ',') ++j;
        }
        std::string v = spec.substr(i, j - i);
        while (!v.empty() && v.back() == ' ') v.pop_back();
        out.push_back(v);
        i = j;
    }
    return out;
}

TestDb::TestDb() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
    for (const Register& r : kRegisters)
        sqlite3_create_function(db_, r.name, 0, SQLITE_UTF8, const_cast<char*>(r.value),
                                constant_text, nullptr, nullptr);
    if (zbk::engine::register_value_check(db_) != SQLITE_OK)
        throw std::runtime_error("register_value_check");
    for (const char* v : kCatalog) {
        RunResult r = raw(v);
        if (!r.ok) throw std::runtime_error(r.error);
    }
}

TestDb::~TestDb() { sqlite3_close(db_); }

RunResult TestDb::run(const std::string& text, const std::vector<std::string>& params,
                      const std::string& schema) {
    zbk::sql::Translation t = zbk::sql::translate(text, zbk::sql::Context{schema});
    if (!t.ok) return RunResult{false, "refused: " + t.message, {}};
    return raw(t.sqlite, params);
}

RunResult TestDb::raw(const std::string& sqlite, const std::vector<std::string>& params) {
    RunResult r;
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, sqlite.c_str(), -1, &st, &tail) != SQLITE_OK) {
        r.error = sqlite3_errmsg(db_);
        return r;
    }
    // Prepare compiles just the first statement and leaves tail at the rest. Anything left, even a
    // blank, is reported here instead of being silently skipped.
    if (tail != nullptr && *tail != '\0') {
        sqlite3_finalize(st);
        r.error = "more than one statement";
        return r;
    }
    int n = 0;
    for (const std::string& p : params) {
        ++n;
        if (p == "N") {
            sqlite3_bind_null(st, n);
        } else if (!p.empty() && p[0] == '\'') {
            // The text lies between the apostrophes: 'ab' has size 4, so 2 bytes are bound from
            // the second character on.
            sqlite3_bind_text(st, n, p.c_str() + 1, static_cast<int>(p.size()) - 2,
                              SQLITE_TRANSIENT);
        } else if (!p.empty() && p[0] == 'x') {
            // Two digits make one byte, so x0A0B binds the bytes 10 and 11. SQLite has to copy
            // them, because this string ends with the block.
            std::string bytes;
            for (size_t k = 1; k + 1 < p.size(); k += 2)
                bytes += static_cast<char>(hex_value(p[k]) * 16 + hex_value(p[k + 1]));
            sqlite3_bind_blob(st, n, bytes.data(), static_cast<int>(bytes.size()),
                              SQLITE_TRANSIENT);
        } else if (p.find('.') != std::string::npos) {
            sqlite3_bind_double(st, n, std::stod(p));
        } else {
            sqlite3_bind_int64(st, n, std::stoll(p));
        }
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const unsigned char* v = sqlite3_column_text(st, c);
            row.push_back(v == nullptr ? "\\N" : reinterpret_cast<const char*>(v));
        }
        r.rows.push_back(row);
    }
    if (rc != SQLITE_DONE) r.error = sqlite3_errmsg(db_);
    // Rows read before a failing step stay in the result, so callers check ok before they trust
    // rows.
    r.ok = rc == SQLITE_DONE;
    sqlite3_finalize(st);
    return r;
}

}  // namespace sqltest
