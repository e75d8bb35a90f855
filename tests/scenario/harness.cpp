// Scenario harness: process running, the temporary instance and the readers of run results.
#include "harness.h"

#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "../support/test_cluster.h"

namespace fs = std::filesystem;

namespace scenario {

std::string rzvmig_path() { return RZV_TEST_RZVMIG; }
std::string zbk_path() { return RZV_TEST_ZBK; }
fs::path ddl_dir() { return RZV_TEST_DDL_DIR; }

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

void write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string pg_dir() { return test_cluster::dir(); }

std::string pg_admin_conninfo() { return test_cluster::admin_conninfo(); }

std::string pg_server_conninfo(const std::string& server) {
    return test_cluster::server_conninfo(server, "zs_");
}

class SqliteWriteHold final : public WriteHold {
public:
    explicit SqliteWriteHold(const fs::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
            sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "no write lock on " << file << ": " << sqlite3_errmsg(db_);
    }
    ~SqliteWriteHold() override {
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }

private:
    sqlite3* db_ = nullptr;
};

class PgWriteHold final : public WriteHold {
public:
    explicit PgWriteHold(const std::string& conninfo) {
        c_ = PQconnectdb(conninfo.c_str());
        if (PQstatus(c_) != CONNECTION_OK) {
            ADD_FAILURE() << "cannot connect with " << conninfo << ": " << PQerrorMessage(c_);
            return;
        }
        // EXCLUSIVE mode: plain reads pass, changes of rows and definitions wait.
        PGresult* r = PQexec(c_, "BEGIN; DO $$DECLARE t regclass; BEGIN FOR t IN SELECT c.oid FROM "
                                 "pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
                                 "c.relkind = 'r' AND n.nspname NOT IN ('pg_catalog', "
                                 "'information_schema') LOOP EXECUTE 'LOCK TABLE ' || t || ' IN "
                                 "EXCLUSIVE MODE'; END LOOP; END$$");
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            ADD_FAILURE() << "no write lock: " << PQerrorMessage(c_);
        PQclear(r);
    }
    ~PgWriteHold() override { PQfinish(c_); }

private:
    PGconn* c_ = nullptr;
};

// The value of `key` in a libpq connection string of key=value words.
std::string conninfo_value(const std::string& conninfo, const std::string& key) {
    std::istringstream words(conninfo);
    for (std::string w; words >> w;)
        if (w.rfind(key + "=", 0) == 0) return w.substr(key.size() + 1);
    return "";
}

// The connection string of a PostgreSQL server's database for the cluster's administrator: the
// server's record names the database.
std::string pg_admin_of(const Instance& inst, const std::string& server) {
    std::ifstream in(inst.dir() / "zbk" / "servers" / (server + ".pg"));
    std::string record;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("conninfo = ", 0) == 0) record = line.substr(11);
    return record + " user=" + conninfo_value(pg_admin_conninfo(), "user");
}

}  // namespace

std::unique_ptr<WriteHold> hold_writes(const Instance& inst, const std::string& server) {
    const fs::path servers = inst.dir() / "zbk" / "servers";
    if (!on_postgres()) return std::make_unique<SqliteWriteHold>(servers / (server + ".db"));
    return std::make_unique<PgWriteHold>(pg_admin_of(inst, server));
}

bool waits_for_lock(const Instance& inst, const std::string& server) {
    if (!on_postgres()) return false;
    PGconn* c = PQconnectdb(pg_admin_of(inst, server).c_str());
    bool waits = false;
    if (PQstatus(c) == CONNECTION_OK) {
        PGresult* r = PQexec(c, "SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                "current_database() AND wait_event_type = 'Lock'");
        waits = PQresultStatus(r) == PGRES_TUPLES_OK && std::atoi(PQgetvalue(r, 0, 0)) > 0;
        PQclear(r);
    }
    PQfinish(c);
    return waits;
}

bool on_postgres() { return !pg_dir().empty(); }

ProcResult run_process(const std::string& program, const std::vector<std::string>& args,
                       const fs::path& cwd, const std::map<std::string, std::string>& env,
                       long file_size_limit) {
    test_process::Spec s;
    s.program = program;
    s.args = args;
    s.cwd = cwd;
    s.env = env;
    s.file_size_limit = file_size_limit;
    return test_process::run(s);
}

std::vector<int> message_numbers(const std::string& console) {
    std::vector<int> numbers;
    std::istringstream in(console);
    std::string line;
    while (std::getline(in, line)) {
        // "YYYY-MM-DD-HH:MM:SS " then the identifier "RZV2nnnX:", X the letter I, W or E
        if (line.size() < 29 || line[4] != '-' || line[10] != '-' || line[19] != ' ') continue;
        if (line.compare(20, 4, "RZV2") != 0 || strchr("IWE", line[27]) == nullptr ||
            line[28] != ':')
            continue;
        numbers.push_back(std::atoi(line.substr(24, 3).c_str()));
    }
    return numbers;
}

std::vector<int> RunResult::messages() const {
    std::vector<int> numbers = message_numbers(out);
    if (!numbers.empty() && numbers.back() == kMsgRunEnded) numbers.pop_back();
    return numbers;
}

namespace {

std::string trimmed(const std::string& s) {
    size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? "" : s.substr(0, end + 1);
}

// Every run that got past its start-up ends its console with message 708, which gives the
// statuses of the summary line (when the report holds it) and names both run files.
void expect_closing_message(const RunResult& r) {
    if (r.exit_code != 0 && r.exit_code != 2 && r.exit_code != 3 && r.exit_code != 8 &&
        r.exit_code != 10 && r.exit_code != 11)
        return;
    if (r.trace.empty()) return;  // --help, --version: no run
    size_t end = r.out.find_last_not_of('\n');
    size_t start = end == std::string::npos ? std::string::npos : r.out.rfind('\n', end);
    std::string last = end == std::string::npos
                           ? ""
                           : r.out.substr(start == std::string::npos ? 0 : start + 1,
                                          end - (start == std::string::npos ? 0 : start + 1) + 1);
    std::vector<int> numbers = message_numbers(last);
    ASSERT_EQ(numbers, std::vector<int>{kMsgRunEnded}) << "last console line: " << last;
    EXPECT_NE(last.find(".RPT; trace file: "), std::string::npos) << last;
    EXPECT_NE(last.find(".TRC."), std::string::npos) << last;
    if (r.exit_code >= 8) return;  // the report may lack the summary line
    std::string summary = r.summary();
    ASSERT_GE(summary.size(), 69u) << summary;
    std::string sides = "Data server: " + trimmed(summary.substr(34, 16)) +
                        "; subscriber: " + trimmed(summary.substr(50, 19)) + ".";
    EXPECT_NE(last.find(sides), std::string::npos) << last << "\nsummary: " << summary;
}

}  // namespace

std::string RunResult::summary() const {
    std::istringstream in(report);
    std::string line, last;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '*' || line[0] == '-') continue;
        last = line;
    }
    return last;
}

Instance::Instance(const std::string& user, const std::string& password)
    : user_(user), password_(password) {
    std::random_device rd;
    fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = base / ("rzvmig-scenario-" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            dir_ = candidate;
            break;
        }
    }
    zbk({"init"});
    zbk({"config", "user", user_});
    if (on_postgres()) {
        std::string admin = pg_admin_conninfo();
        if (admin.empty())
            ADD_FAILURE() << "no " << pg_dir() << "/conninfo: the tests' PostgreSQL cluster did "
                          << "not start (tools/pg-cluster.sh)";
        else
            zbk({"config", "pg_admin", admin});
    }
    write_password_file(password_ + "\n");
}

Instance::~Instance() {
    // PostgreSQL servers live in the cluster, not in the folder: drop every one left.
    std::error_code ec;
    if (on_postgres() && !dir_.empty() && !std::getenv("RZV_KEEP_SCENARIO")) {
        std::vector<std::string> servers;
        for (const auto& e : fs::directory_iterator(dir_ / "zbk" / "servers", ec))
            if (e.path().extension() == ".pg") servers.push_back(e.path().stem().string());
        for (const auto& s : servers) zbk({"drop", s}, true);
    }
    if (!dir_.empty() && !std::getenv("RZV_KEEP_SCENARIO")) {
        fs::remove_all(dir_, ec);
    }
}

ProcResult Instance::zbk(const std::vector<std::string>& args, bool may_fail) const {
    std::vector<std::string> full = {"--instance", (dir_ / "zbk").string()};
    full.insert(full.end(), args.begin(), args.end());
    ProcResult r = run_process(zbk_path(), full, dir_);
    if (!may_fail && r.exit_code != 0) {
        std::string cmd;
        for (const auto& a : args) cmd += a + " ";
        ADD_FAILURE() << "zbk " << cmd << "exited " << r.exit_code << "\n" << r.err << r.out;
    }
    return r;
}

void Instance::create_server(const std::string& name, const std::string& platform) const {
    if (on_postgres())
        zbk({"create", name, "--platform", platform, "--engine", "postgresql", "--conninfo",
             pg_server_conninfo(name)});
    else
        zbk({"create", name, "--platform", platform});
    fs::path pw = dir_ / ".pw";
    write_file(pw, password_ + "\n");
    zbk({"user", name, user_, "--password-file", pw.string()});
    fs::remove(pw);
}

void Instance::set_default_server(const std::string& name) const {
    zbk({"config", "default_server", name});
}

void Instance::ddl(const std::string& server, const std::string& script,
                   const std::string& schema) const {
    std::vector<std::string> args = {"sql", server};
    if (!schema.empty()) args.insert(args.end(), {"--user", schema});
    args.insert(args.end(), {"-f", (ddl_dir() / script).string()});
    zbk(args);
}

void Instance::sql(const std::string& server, const std::string& script,
                   const std::string& schema) const {
    fs::path f = dir_ / ".script.sql";
    write_file(f, script);
    std::vector<std::string> args = {"sql", server};
    if (!schema.empty()) args.insert(args.end(), {"--user", schema});
    args.insert(args.end(), {"-f", f.string()});
    zbk(args);
    fs::remove(f);
}

Rows Instance::query(const std::string& server, const std::string& select) const {
    ProcResult r = zbk({"sql", server, "--tsv", select});
    Rows rows;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> row;
        size_t start = 0;
        for (;;) {
            size_t tab = line.find('\t', start);
            std::string field = line.substr(start, tab == std::string::npos ? tab : tab - start);
            // CHAR values come back padded to their width; the blanks carry no information.
            while (!field.empty() && field.back() == ' ') field.pop_back();
            row.push_back(field);
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        rows.push_back(row);
    }
    return rows;
}

std::string Instance::object_type(const std::string& server, const std::string& owner,
                                  const std::string& name) const {
    // Try the host/workstation catalog first, then the midrange one.
    ProcResult r = zbk({"sql", server, "--tsv",
                        "SELECT TYPE FROM SYSQMX.SYSTABLES WHERE CREATOR = '" + owner +
                            "' AND NAME = '" + name + "'"},
                       true);
    if (r.exit_code != 0)
        r = zbk({"sql", server, "--tsv",
                 "SELECT TYPE FROM MRSYS.SYSTABLES WHERE DBNAME = '" + owner + "' AND NAME = '" +
                     name + "'"});
    std::string t = r.out;
    while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
    return t;
}

void Instance::write_password_file(const std::string& content) const {
    fs::path p = dir_ / (user_ + ".PWD");
    write_file(p, content);
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
}

void Instance::remove_password_file() const { fs::remove(dir_ / (user_ + ".PWD")); }

std::map<std::string, std::string> Instance::run_environment(
    const std::map<std::string, std::string>& env, bool keep_files) const {
    if (!keep_files) {
        for (const auto& e : fs::directory_iterator(dir_)) {
            std::string ext = e.path().extension().string();
            if (ext == ".RPT" || ext == ".TRC") fs::remove(e.path());
        }
    }
    std::map<std::string, std::string> full_env = {{"TZ", "UTC"},
                                                   {"ZBK_INSTANCE", (dir_ / "zbk").string()}};
    for (const auto& [k, v] : env) full_env[k] = v;
    return full_env;
}

RunResult Instance::rzvmig(const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env, bool keep_files,
                           long file_size_limit) const {
    return run_result(
        run_process(rzvmig_path(), args, dir_, run_environment(env, keep_files), file_size_limit));
}

std::unique_ptr<test_process::Child> Instance::start_rzvmig(
    const std::vector<std::string>& args, const std::map<std::string, std::string>& env) const {
    test_process::Spec s;
    s.program = rzvmig_path();
    s.args = args;
    s.cwd = dir_;
    s.env = run_environment(env, false);
    s.out_file = kConsoleFile;
    s.err_file = kErrorsFile;
    s.limit = std::chrono::seconds(300);
    return std::make_unique<test_process::Child>(s);
}

RunResult Instance::finish_rzvmig(test_process::Child& run) const {
    ProcResult p = run.wait();
    if (p.timed_out) ADD_FAILURE() << "the run did not end";
    p.out = read_file(dir_ / kConsoleFile);
    p.err = read_file(dir_ / kErrorsFile);
    fs::remove(dir_ / kConsoleFile);
    fs::remove(dir_ / kErrorsFile);
    return run_result(p);
}

RunResult Instance::run_result(const ProcResult& p) const {
    RunResult r;
    r.exit_code = p.exit_code;
    r.out = p.out;
    r.err = p.err;
    bool trace_named = false;
    for (const auto& e : fs::directory_iterator(dir_)) {
        std::string name = e.path().filename().string();
        r.files.push_back(name);
        std::string ext = e.path().extension().string();
        std::error_code ec;
        if (!e.is_regular_file(ec)) continue;  // a FIFO planted by a test would block the read
        // With earlier runs' traces kept, the run's own is the one its first message names.
        bool named = r.out.find(e.path().stem().string() + ":") != std::string::npos;
        if (ext == ".TRC" && (named || !trace_named)) {
            r.trace = read_file(e.path());
            trace_named = named;
        }
        if (ext == ".RPT") r.report = read_file(e.path());
    }
    expect_closing_message(r);
    return r;
}

}  // namespace scenario
