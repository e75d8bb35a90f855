// Scenario harness: a temporary instance built with the real `zbk` tool and the ddl/ scripts,
// the real `rzvmig` binary run in it, and readers for what a run leaves behind.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "msg/msg_names.h"
#include "test_process.h"

namespace scenario {

using ProcResult = test_process::Result;

// Runs a program with arguments in `cwd`, with `env` added to the inherited environment. A
// `file_size_limit` above 0 is the child's RLIMIT_FSIZE, with SIGXFSZ ignored, so that a write
// past the limit fails with EFBIG.
ProcResult run_process(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& cwd,
                       const std::map<std::string, std::string>& env = {},
                       long file_size_limit = 0);

// The outcome of one rzvmig run: exit code, console, run files.
struct RunResult {
    int exit_code = -1;
    std::string out;
    std::string err;
    std::string trace;               // the .TRC file of the run, empty when none was written
    std::string report;              // the .RPT file, empty when none was written
    std::vector<std::string> files;  // names of the files in the run directory afterwards

    // Message numbers of the console lines, in order, without the closing message 708 that
    // ends every run past its start-up (Instance::rzvmig checks that one itself).
    std::vector<int> messages() const;
    // The last line of the report that is not part of the banner (the summary line).
    std::string summary() const;
};

// Message numbers of stamped console lines ("YYYY-MM-DD-HH:MM:SS RZV2nnnE: ...").
std::vector<int> message_numbers(const std::string& console);

using Rows = std::vector<std::vector<std::string>>;

// The engine the scenarios build their servers on: PostgreSQL when ZBK_TEST_PG names the folder
// of the tests' private cluster (tools/pg-cluster.sh), else SQLite files. CTest registers the
// suite once per engine.
bool on_postgres();

class Instance {
public:
    // A new temporary folder holding the instance (folder zbk/) and the run directory. The
    // environment's user is `user`; its password file is written for rzvmig runs.
    explicit Instance(const std::string& user = "DBA1", const std::string& password = "s3cret");
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    const std::string& user() const { return user_; }

    // zbk with the given arguments on this instance; fails the test when it exits non-zero
    // unless `may_fail`.
    ProcResult zbk(const std::vector<std::string>& args, bool may_fail = false) const;

    // A server of the platform ("host", "midrange", "workstation") with the instance's user
    // registered with the password: a SQLite file, or on PostgreSQL a database of its own in the
    // tests' cluster, dropped with its roles when the instance ends.
    void create_server(const std::string& name, const std::string& platform) const;
    void set_default_server(const std::string& name) const;
    // Runs a script of ddl/ (file name relative to ddl/) or an inline script at a server.
    void ddl(const std::string& server, const std::string& script,
             const std::string& schema = "") const;
    void sql(const std::string& server, const std::string& script,
             const std::string& schema = "") const;
    // Rows of a SELECT as text (NULL as \N, bytes as X'..', trailing blanks removed), via
    // `zbk sql --tsv`.
    Rows query(const std::string& server, const std::string& select) const;
    // Type letter of an object in the server's catalog ("T", "V"), empty when it does not exist.
    std::string object_type(const std::string& server, const std::string& owner,
                            const std::string& name) const;

    // The password file of the run directory, readable and writable by its owner alone.
    void write_password_file(const std::string& content) const;
    void remove_password_file() const;

    // Runs rzvmig in the run directory with TZ fixed; removes run files of earlier runs first
    // unless `keep_files`. `file_size_limit` as for run_process.
    RunResult rzvmig(const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {}, bool keep_files = false,
                     long file_size_limit = 0) const;
    // rzvmig started in the background as rzvmig() starts it, for a test that acts on the run
    // while it works: its console and standard error go to the files kConsoleFile and
    // kErrorsFile of the run directory, readable as they grow. A run still going after 300 s
    // is killed.
    std::unique_ptr<test_process::Child> start_rzvmig(
        const std::vector<std::string>& args,
        const std::map<std::string, std::string>& env = {}) const;
    // Waits for the end of a run of start_rzvmig and tells it as rzvmig() does.
    RunResult finish_rzvmig(test_process::Child& run) const;
    static constexpr const char* kConsoleFile = ".console";
    static constexpr const char* kErrorsFile = ".errors";

private:
    std::map<std::string, std::string> run_environment(
        const std::map<std::string, std::string>& env, bool keep_files) const;
    RunResult run_result(const ProcResult& p) const;

    std::filesystem::path dir_;
    std::string user_;
    std::string password_;
};

// Another process's open write at a server, until the object is destroyed: no other write there
// gets its lock while it lasts. On SQLite a write transaction on the file; on PostgreSQL every
// table of the database locked against changes (reads still pass).
class WriteHold {
public:
    virtual ~WriteHold() = default;
};
std::unique_ptr<WriteHold> hold_writes(const Instance& inst, const std::string& server);
// On PostgreSQL: true when a session of the server's database waits for a lock (one that a
// WriteHold keeps, say). False on SQLite, whose lock waits show nowhere.
bool waits_for_lock(const Instance& inst, const std::string& server);

// The whole content of a file, empty when it cannot be read.
std::string read_file(const std::filesystem::path& p);

// Paths of the programs and the scripts under test.
std::string rzvmig_path();
std::string zbk_path();
std::filesystem::path ddl_dir();

}  // namespace scenario
