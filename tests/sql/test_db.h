// An in-memory SQLite database for the translator tests: the zbk_* register functions, the
// runtime's value check zbk_vc, stand-in catalog views, and helpers that translate and run a
// statement with bound values.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "translate.h"

namespace sqltest {

// A bound value written compactly: 'text', an integer, a decimal, N (NULL), x0A0B (bytes).
std::vector<std::string> values(const std::string& spec);

struct RunResult {
    bool ok = false;
    std::string error;                           // SQLite's message, or the translator's refusal
    std::vector<std::vector<std::string>> rows;  // each value as text, NULL as "\N"
};

class TestDb {
public:
    TestDb();
    ~TestDb();
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;

    // Translates `text` with default schema `schema` and runs it with `params` (see values()).
    RunResult run(const std::string& text, const std::vector<std::string>& params = {},
                  const std::string& schema = "ME");
    // Runs SQLite text as it stands.
    RunResult raw(const std::string& sqlite, const std::vector<std::string>& params = {});
    sqlite3* handle() { return db_; }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace sqltest
