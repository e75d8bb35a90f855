// The fault sweep over the demo fixture: the fixture built once and copied per run, one faulted
// run of a command per k with its checks and its recovery by the same command line, and the
// figures of a whole sweep.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "msg/msg_names.h"
#include "server_state.h"

namespace sweep {

// The programs under test and the source tree.
std::string rzvmig_path();
std::string zbk_path();
std::filesystem::path root_dir();

// A copy of an instance; on PostgreSQL each of its servers a copy of the database.
void copy_instance(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes a folder and every instance in it, with their databases on PostgreSQL.
void remove_tree(const std::filesystem::path& dir);

enum class Command { Migrate, Fallback };
const char* name(Command c);

// How the k-th operation is made to fail: an injected SQLSTATE 58004, or SIGKILL before it runs.
enum class Fault { Error, Kill };

// The demo fixture and the reference runs, built once per test.
struct Fixture {
    std::filesystem::path work;          // temporary folder of the whole sweep
    std::filesystem::path start;         // the instance before MIGRATE
    std::filesystem::path migrated;      // the instance after a clean MIGRATE (FALLBACK's start)
    std::filesystem::path password;      // the run directory's DBA1.PWD
    Dump after_migrate, after_fallback;  // end states of the clean runs
    // With the set columns of the pruning control masked: the clean MIGRATE, and a clean
    // MIGRATE of the data server alone.
    Dump after_migrate_masked, after_data_migrate_masked;
    // Version-1 rows of the starting state, per watched table (see kWatched in sweep.cpp).
    std::vector<Table> v1;
    bool ok = false;
    std::string error;
};

// Builds the fixture in a new temporary folder (demo/build-instance.sh and the clean runs).
Fixture build_fixture();
void remove_fixture(const Fixture& f);

// The values a dump ignores, with the reason (see sweep.cpp).
const Ignored& ignored_values();

// The number of runtime operations of a clean run of `cmd` from its starting instance: the
// largest k for which any#k=58004 is still announced.
long count_operations(const Fixture& f, Command cmd);

struct KResult {
    long k = 0;
    bool reached = false;             // the fault was announced
    std::string operation;            // what the announcement named
    std::string faulted;              // statuses of the faulted run's summary line ("-" when none)
    std::vector<std::string> broken;  // integrity failures and lost rows: always a failure
    long lost_rows = 0;
    // A side that said it was done (summary "Success", or 715 before a kill) over a state that
    // is not its clean end state: work it reported was rolled back or never done.
    std::vector<std::string> false_success;
    // A section that ended in 716 with no message since its 714 that names a cause.
    std::vector<std::string> silent_failure;
    std::string shortfall;           // why the same command again did not reach the clean state
    std::string exception;           // the named exception that finished it instead, if any
    bool recovered = false;          // the clean end state was reached (rerun or named exception)
    std::string how;                 // "absorbed", "rerun ...", or the exception's runs
    std::vector<std::string> diffs;  // what still differed when not recovered
    // The checks that hold on any build: nothing broken, no row lost.
    bool sound() const { return broken.empty() && lost_rows == 0; }
    // Everything a DBA may count on: sound, honest about success and failure, and recovered by
    // the same command again (or by a named exception's command).
    bool passed() const {
        return sound() && false_success.empty() && silent_failure.empty() && recovered;
    }
};

// Runs `cmd` from its starting instance with the k-th operation faulted, checks the servers and
// the messages, then runs the same command line again and compares with the clean end state.
KResult sweep_one(const Fixture& f, Command cmd, Fault fault, long k);

// The ks of a sweep: the environment's RZV_SWEEP_K list when set, else every `stride`-th k of
// 1..n plus n itself.
std::vector<long> ks(long n, long stride);

// The cores this process may run on (its affinity mask, which taskset and container limits
// narrow), and how many times sparser than on a full-sized machine the sweeps sample there:
// 1 from eight cores up, 4 on two.
unsigned usable_cores();
long sampling_factor();

// Runs sweep_one for every k on all usable cores; results in the order of `ks`.
std::vector<KResult> sweep_all(const Fixture& f, Command cmd, Fault fault,
                               const std::vector<long>& ks);

// A report of a sweep: one line per k that fell short or failed, then the figures.
std::string report(Command cmd, Fault fault, long n, const std::vector<KResult>& results);

}  // namespace sweep
