// Runtime test fixture: a temporary instance with servers made through the admin interface, the
// embedded-SQL calls wrapped for brevity, and a runner for the real `zbk` tool.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "test_process.h"
#include "zbk/admin.h"
#include "zbk/zbkapp.h"

struct sqlite3;

namespace rt {

// SIGALRM after `first_ms` milliseconds, then every `every_ms` (0: once), its handler calling
// zbk_interrupt; the earlier handler comes back and the timer stops when it goes.
class InterruptAlarm {
public:
    InterruptAlarm(int first_ms, int every_ms);
    ~InterruptAlarm();
    InterruptAlarm(const InterruptAlarm&) = delete;
    InterruptAlarm& operator=(const InterruptAlarm&) = delete;

private:
    struct sigaction old_ = {};
};

using Proc = test_process::Result;

// Runs `zbk --instance <dir> args...` with `input` on standard input.
Proc run_tool(const std::filesystem::path& instance, const std::vector<std::string>& args,
              const std::string& input = "", const std::map<std::string, std::string>& env = {});

std::string state(const sqlca& ca);
// SQLERRMC split at 0xFF.
std::vector<std::string> tokens(const sqlca& ca);

using Rows = std::vector<std::vector<std::string>>;

// The engine the runtime tests run on: PostgreSQL when ZBK_TEST_PG names the folder of the tests'
// private cluster (tools/pg-cluster.sh), else SQLite. Every case runs on both: CTest registers
// the suite once per engine.
bool on_postgres();
// The administrator's connection string of the tests' cluster ("" on SQLite).
std::string pg_admin_conninfo();
// A libpq connection string that makes a new database in the tests' cluster for `server`.
std::string pg_server_conninfo(const std::string& server);

// Another process's hold on a server: an exclusive lock on the whole SQLite file, or on one table
// of a PostgreSQL database, until the object is destroyed.
class LockHolder {
public:
    virtual ~LockHolder() = default;
};
std::unique_ptr<LockHolder> hold_lock(const std::filesystem::path& instance,
                                      const std::string& server, const std::string& table);

// A fresh instance in a temporary folder, ZBK_INSTANCE pointing at it, user DBA1 with password
// "pw1" on every server created; the process's connection is reset at the end.
class Runtime : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& instance() const { return instance_; }
    // A server of the platform with user DBA1 (password "pw1").
    void make_server(const std::string& name, const std::string& platform = "workstation");
    // Runs a script as owner through the admin interface (committed); fails the test on error.
    void admin_sql(const std::string& server, const std::string& script);
    // Rows of a query as owner (text as fetched, NULL as \N).
    Rows admin_query(const std::string& server, const std::string& select);

    // The embedded-SQL calls with the fixture's sqlca; each returns the SQLSTATE.
    std::string connect(const std::string& server, const std::string& user = "DBA1",
                        const std::string& password = "pw1");
    std::string immediate(const std::string& text);
    std::string prepare(int slot, const std::string& text);
    std::string execute(int slot, std::vector<zbk_value> in = {});
    std::string open(int slot, std::vector<zbk_value> in = {});
    std::string fetch(int slot, std::vector<zbk_value> out);
    std::string close(int slot);
    std::string commit();
    std::string rollback();
    // A whole query through slot 64 with CHAR(255) outputs: the rows as fetched, NULL as \N.
    Rows query(const std::string& select, int columns);

    sqlca ca{};

private:
    std::filesystem::path dir_;
    std::filesystem::path instance_;
};

// A second program's connection to a SQLite server file, as a DBA's shell would open it, with the
// runtime's value check zbk_vc loaded from the extension zbkcheck (as `.load` would), or plain.
class OtherProgram {
public:
    enum Checks { kWithValueCheck, kPlain };
    explicit OtherProgram(const std::filesystem::path& file, Checks checks = kWithValueCheck);
    // Loads build/zbkcheck.so; "" or SQLite's message.
    std::string load_value_check();
    ~OtherProgram();
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    // The first column of the first row, "" for none, or the error message.
    std::string one(const std::string& sql);

private:
    ::sqlite3* db_ = nullptr;
};

// Skips a case that is about SQLite server files themselves when the suite runs on PostgreSQL.
#define RT_SQLITE_ONLY() \
    if (::rt::on_postgres()) GTEST_SKIP() << "about SQLite server files"

zbk_value char_value(char* buf, int size, int16_t* ind = nullptr);
zbk_value int_value(int32_t* v, int16_t* ind = nullptr);
zbk_value small_value(int16_t* v, int16_t* ind = nullptr);

}  // namespace rt
