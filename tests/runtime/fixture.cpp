// Runtime test fixture: temporary instances, embedded-SQL call wrappers, the tool runner.
#include "fixture.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/time.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

#include "../support/test_cluster.h"
#include "common/faults.h"
#include "pg_dialect.h"
#include "postgres/pg_server.h"

namespace fs = std::filesystem;

namespace rt {

namespace {
// The handler's only act is to call zbk_interrupt. What that cancels depends on what the program
// is running when the signal arrives.
extern "C" void interrupt_on_alarm(int) { zbk_interrupt(); }

// Splits milliseconds into the seconds and microseconds of a timeval: 1500 gives 1 s and 500000
// µs, 20 gives 0 s and 20000 µs. Zero gives an all-zero time, which setitimer reads as no timer.
struct timeval after_ms(int ms) {
    return {ms / 1000, (ms % 1000) * 1000};
}
}  // namespace

InterruptAlarm::InterruptAlarm(int first_ms, int every_ms) {
    struct sigaction act = {};
    // The handler goes in before the timer starts, because the default action of SIGALRM ends the
    // process. The previous action is kept in old_ for the destructor.
    act.sa_handler = interrupt_on_alarm;
    // System calls that the signal breaks into are resumed where the system allows it, so the
    // alarm does not show up as stray EINTR errors.
    act.sa_flags = SA_RESTART;
    sigemptyset(&act.sa_mask);
    sigaction(SIGALRM, &act, &old_);
    // The repeat interval comes first in itimerval and the first expiry second, the reverse of the
    // constructor's parameters. With every_ms 0 the timer fires once.
    struct itimerval timer = {after_ms(every_ms), after_ms(first_ms)};
    setitimer(ITIMER_REAL, &timer, nullptr);
}

InterruptAlarm::~InterruptAlarm() {
    struct itimerval off = {};
    // The timer stops before the old action returns. The other way round, a late SIGALRM could
    // reach the default action and end the test process.
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old_, nullptr);
}

Proc run_tool(const fs::path& instance, const std::vector<std::string>& args,
              const std::string& input, const std::map<std::string, std::string>& env) {
    test_process::Spec s;
    s.program = ZBK_TEST_TOOL;
    // The instance option precedes the caller's arguments, so a test passes just the command and
    // its operands.
    s.args = {"--instance", instance.string()};
    s.args.insert(s.args.end(), args.begin(), args.end());
    s.input = input;
    s.env = env;
    return test_process::run(s);
}

namespace {

// An empty folder name means SQLite; on_postgres() and the choices below rest on this.
std::string pg_dir() { return test_cluster::dir(); }

class SqliteLock final : public LockHolder {
public:
    explicit SqliteLock(const fs::path& file) {
        EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
        // BEGIN EXCLUSIVE takes its lock at once rather than at the first write, so the lock is
        // already held when the constructor returns.
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~SqliteLock() override {
        // Nothing was written, so the rollback just gives up the lock, and the connection can then
        // close with no transaction open.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }

private:
    sqlite3* db_ = nullptr;
};

class PgLock final : public LockHolder {
public:
    PgLock(const std::string& conninfo, const std::string& table) {
        c_ = PQconnectdb(conninfo.c_str());
        EXPECT_EQ(PQstatus(c_), CONNECTION_OK) << PQerrorMessage(c_);
        // The BEGIN keeps the transaction open after PQexec returns, and with it the table lock,
        // which PostgreSQL holds until the transaction ends. ACCESS EXCLUSIVE conflicts with every
        // lock mode, so even a plain SELECT on the table waits.
        std::string sql = "BEGIN; LOCK TABLE " + zbk::sql::pg::object(table) +
                          " IN ACCESS EXCLUSIVE MODE";
        // For several statements in one string PQexec returns the last result, or the one that
        // failed, so the check below covers BEGIN as well as LOCK TABLE.
        PGresult* r = PQexec(c_, sql.c_str());
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c_);
        PQclear(r);
    }
    // Closing the connection makes the server abort the open transaction, which releases the lock.
    ~PgLock() override { PQfinish(c_); }

private:
    PGconn* c_ = nullptr;
};

}  // namespace

bool on_postgres() { return !pg_dir().empty(); }

std::string pg_admin_conninfo() { return test_cluster::admin_conninfo(); }

std::string pg_server_conninfo(const std::string& server) {
    return test_cluster::server_conninfo(server, "zt_");
}

// On SQLite the lock is on the server's file and the table name goes unused. On PostgreSQL it is
// on the one table, through a connection of its own.
std::unique_ptr<LockHolder> hold_lock(const fs::path& instance, const std::string& server,
                                      const std::string& table) {
    if (!on_postgres())
        return std::make_unique<SqliteLock>(instance / "servers" / (server + ".db"));
    std::string conninfo;
    zbk::pg_conninfo(instance, server, conninfo);
    std::string admin = pg_admin_conninfo();
    // Takes the value between "user=" and the next blank: "host=h user=adm dbname=d" gives "adm".
    // The value must be unquoted and may also stand last, as substr then runs to the end.
    std::string user = admin.substr(admin.find("user=") + 5);
    user = user.substr(0, user.find(' '));
    return std::make_unique<PgLock>(conninfo + " user=" + user, table);
}

// Takes exactly five characters, so the field needs no terminating zero.
std::string state(const sqlca& ca) { return std::string(ca.sqlstate, 5); }

std::vector<std::string> tokens(const sqlca& ca) {
    // Starting with one empty token keeps out.back() valid and makes tokens(ca)[0] usable even
    // when sqlerrml is 0. The bytes A, 0xFF, B give "A" and "B", and a trailing 0xFF gives an
    // empty last token.
    std::vector<std::string> out(1);
    for (int i = 0; i < ca.sqlerrml; ++i) {
        if (ca.sqlerrmc[i] == '\xFF')
            out.emplace_back();
        else
            out.back() += ca.sqlerrmc[i];
    }
    return out;
}

void Runtime::SetUp() {
    std::random_device rd;
    for (int i = 0; i < 100 && dir_.empty(); ++i) {
        fs::path p = fs::temp_directory_path() / ("zbk-rt-" + std::to_string(rd()));
        // create_directory returns false when the folder already exists. Another random name is
        // then tried, so a test does not share a folder left by another run.
        if (fs::create_directory(p)) dir_ = p;
    }
    instance_ = dir_ / "zbk";
    // The environment is set before the instance is initialized. A test that wants a longer lock
    // wait than 200 ms overrides the variable after this.
    setenv("ZBK_INSTANCE", instance_.c_str(), 1);
    setenv("ZBK_LOCK_TIMEOUT_MS", "200", 1);
    unsetenv("ZBK_FAULTS");
    zbk::faults::reload();
    ASSERT_TRUE(zbk::admin::init(instance_).ok());
    ASSERT_TRUE(zbk::admin::set_config(instance_, "user", "DBA1").ok());
    if (on_postgres()) {
        std::string admin = pg_admin_conninfo();
        ASSERT_FALSE(admin.empty()) << "no " << pg_dir() << "/conninfo: the tests' PostgreSQL "
                                    << "cluster did not start (tools/pg-cluster.sh)";
        ASSERT_TRUE(zbk::admin::set_config(instance_, "pg_admin", admin).ok());
    }
}

void Runtime::TearDown() {
    // The connection goes first, so that it is not still using a server when the servers are
    // dropped and the folder removed.
    zbk_connect_reset(&ca);
    unsetenv("ZBK_FAULTS");
    zbk::faults::reload();
    // PostgreSQL servers live in the cluster, not in the folder: drop every one left.
    std::error_code ec;
    if (on_postgres()) {
        // The error code overload makes a missing servers folder an empty loop instead of an
        // exception. A file SRV1.pg stands for the server SRV1, so the loop must run before
        // remove_all deletes these files.
        for (const auto& e : fs::directory_iterator(instance_ / "servers", ec))
            if (e.path().extension() == ".pg")
                zbk::admin::drop_server(instance_, e.path().stem().string());
    }
    fs::remove_all(dir_, ec);
}

void Runtime::make_server(const std::string& name, const std::string& platform) {
    zbk::admin::Status s = on_postgres()
                               ? zbk::admin::create_server(instance_, name, platform, "05",
                                                           "postgresql", pg_server_conninfo(name))
                               : zbk::admin::create_server(instance_, name, platform);
    ASSERT_TRUE(s.ok()) << s.message;
    // The name and password match the defaults of connect(), which can therefore be called with
    // just the server name.
    s = zbk::admin::set_user(instance_, name, "DBA1", "pw1");
    ASSERT_TRUE(s.ok()) << s.message;
}

void Runtime::admin_sql(const std::string& server, const std::string& script) {
    zbk::admin::Status s = zbk::admin::run_sql(instance_, server, "",
                                               zbk::admin::split_script(script), nullptr);
    ASSERT_TRUE(s.ok()) << s.sqlstate << " " << s.message;
}

Rows Runtime::admin_query(const std::string& server, const std::string& select) {
    Rows rows;
    // The callback adds the rows of each result to the list. NULL becomes the two characters \N,
    // which keeps it apart from an empty string.
    zbk::admin::Status s = zbk::admin::run_sql(
        instance_, server, "", {select}, [&](const zbk::admin::StatementResult& r) {
            for (const auto& row : r.rows) {
                std::vector<std::string> line;
                for (const auto& c : row)
                    line.push_back(c.kind == zbk::admin::Cell::Kind::Null ? "\\N" : c.value);
                rows.push_back(line);
            }
        });
    EXPECT_TRUE(s.ok()) << s.sqlstate << " " << s.message;
    return rows;
}

// Like the wrappers below, it returns the SQLSTATE and leaves the rest of the outcome in ca, where
// a test can read sqlcode, sqlerrd or sqlwarn until the next call.
std::string Runtime::connect(const std::string& server, const std::string& user,
                             const std::string& password) {
    zbk_connect_to(&ca, server.c_str(), user.c_str(), password.c_str());
    return state(ca);
}

std::string Runtime::immediate(const std::string& text) {
    zbk_execute_immediate(&ca, text.c_str(), static_cast<int>(text.size()));
    return state(ca);
}

std::string Runtime::prepare(int slot, const std::string& text) {
    zbk_prepare(&ca, slot, text.c_str(), static_cast<int>(text.size()));
    return state(ca);
}

std::string Runtime::execute(int slot, std::vector<zbk_value> in) {
    zbk_execute(&ca, slot, in.data(), static_cast<int>(in.size()));
    return state(ca);
}

std::string Runtime::open(int slot, std::vector<zbk_value> in) {
    zbk_open(&ca, slot, in.data(), static_cast<int>(in.size()));
    return state(ca);
}

// The vector is a copy, but its entries point at the caller's buffers and indicators, so the
// fetched values arrive there.
std::string Runtime::fetch(int slot, std::vector<zbk_value> out) {
    zbk_fetch(&ca, slot, out.data(), static_cast<int>(out.size()));
    return state(ca);
}

std::string Runtime::close(int slot) {
    zbk_close(&ca, slot);
    return state(ca);
}

std::string Runtime::commit() {
    zbk_commit(&ca);
    return state(ca);
}

std::string Runtime::rollback() {
    zbk_rollback(&ca);
    return state(ca);
}

Rows Runtime::query(const std::string& select, int columns) {
    Rows rows;
    EXPECT_EQ(prepare(64, select), "00000") << select;
    EXPECT_EQ(open(64), "00000") << select;
    // Both vectors get their full size before their addresses are taken. Resizing them later would
    // leave the host values pointing at freed memory. Each buffer holds 255 characters and a
    // terminating zero.
    std::vector<std::vector<char>> bufs(static_cast<size_t>(columns), std::vector<char>(256));
    std::vector<int16_t> inds(static_cast<size_t>(columns));
    std::vector<zbk_value> out;
    for (int i = 0; i < columns; ++i)
        out.push_back(
            char_value(bufs[static_cast<size_t>(i)].data(), 256, &inds[static_cast<size_t>(i)]));
    // Any state other than 00000 ends the loop, a warning such as 01004 for a cut string included.
    // The check for 02000 below then fails the test, so a short result cannot pass unnoticed.
    while (fetch(64, out) == "00000") {
        std::vector<std::string> row;
        for (int i = 0; i < columns; ++i)
            row.push_back(inds[static_cast<size_t>(i)] < 0 ? "\\N"
                                                           : bufs[static_cast<size_t>(i)].data());
        rows.push_back(row);
    }
    // Checked before close(), which reports through the same ca.
    EXPECT_EQ(state(ca), "02000");
    close(64);
    return rows;
}

// The size counts the terminating zero: a CHAR(6) value takes a buffer and a size of 7.
zbk_value char_value(char* buf, int size, int16_t* ind) {
    return zbk_value{ZBK_CHAR, static_cast<int16_t>(size), buf, ind};
}
zbk_value int_value(int32_t* v, int16_t* ind) { return zbk_value{ZBK_INTEGER, 4, v, ind}; }
zbk_value small_value(int16_t* v, int16_t* ind) { return zbk_value{ZBK_SMALLINT, 2, v, ind}; }

OtherProgram::OtherProgram(const std::filesystem::path& file, Checks checks) {
    sqlite3_open(file.c_str(), &db_);
    if (checks == kWithValueCheck) {
        EXPECT_EQ(load_value_check(), "");
    }
}

OtherProgram::~OtherProgram() { sqlite3_close(db_); }

std::string OtherProgram::load_value_check() {
    // SQLite refuses to load extensions on a connection until this is switched on.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
    char* error = nullptr;
    if (sqlite3_load_extension(db_, ZBK_TEST_CHECK_EXTENSION, nullptr, &error) == SQLITE_OK)
        return "";
    // The message is copied before it is freed, as SQLite allocated it and r outlives it.
    std::string r = error != nullptr ? error : "load failed";
    sqlite3_free(error);
    return r;
}

// Takes a single step, which is enough to complete an INSERT or CREATE TABLE and gives "" for it.
// A query yields its first row.
std::string OtherProgram::one(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        return sqlite3_errmsg(db_);
    int rc = sqlite3_step(st);
    // The text belongs to the statement, so it is copied into r before finalize releases it.
    std::string r = rc == SQLITE_ROW    ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0))
                    : rc == SQLITE_DONE ? ""
                                        : sqlite3_errmsg(db_);
    sqlite3_finalize(st);
    return r;
}

}  // namespace rt
