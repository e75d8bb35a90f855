// The fault sweep of the demo fixture (demo/build-instance.sh), run by ctest:
//
//   MIGRATE (both sides) from the starting instance and FALLBACK (both sides) from the migrated
//   one; for every k of 1..N, N being the runtime operations of a clean run, the k-th operation
//   fails with ZBK_FAULTS=any#k=58004 (tests *Errors) or the process is killed before it with
//   any#k=KILL (tests *Kills, every RZV_SWEEP_KILL_STRIDE-th k, default 5; the sanitizer build
//   takes every RZV_SWEEP_ERROR_STRIDE-th k, default 3, and kills every 15th). After each run:
//   - PRAGMA integrity_check on every server file, every version-1 row still in its table or
//     its backup ("sound", asserted always);
//   - a side that said it was done (summary "Success", or 715 before a kill) left its servers
//     as the clean run does (no success over work that was rolled back);
//   - a section that ended in 716 has, since its 714, a message that names its cause;
//   - the same command line again, both sides, reaches the clean run's end state over every
//     table of every server (or a named exception's command does; see kExceptions).
//   The last three are asserted when kStrictRecovery is on; the report shows them either way.
// CTest runs the four a second time as pg.Sweep.* with every server a database of the tests'
// PostgreSQL cluster (ZBK_TEST_PG), copied per run; there the integrity check is the server's,
// and the sweeps take fewer ks (kPgErrorStride, kPgKillStride).
//
// On a machine with fewer than eight cores (its affinity mask counts, so `taskset -c 0,1` is
// two) the default strides are multiplied by sampling_factor(), 4 on two cores; the report's
// first line shows the trials taken.
// Longer mode by hand: RZV_SWEEP=full sweeps every k of all four (errors and kills, MIGRATE
// and FALLBACK), in any build; e.g. `RZV_SWEEP=full ctest -L sweep --output-on-failure`.
// Other settings:
//   RZV_SWEEP_K=3,17      only these k (each test)
//   RZV_SWEEP_JOBS=4      worker threads (default: one per core the process may use)
//   RZV_SWEEP_KEEP=1      keep the work folder /tmp/rzv-sweep-* (otherwise only failing ks stay
//                         while the test runs, and the folder is removed at the end)
//   RZV_SWEEP_REPORT=DIR  write each test's report to DIR/<test>.txt as well
// Each test prints its report (N, the ks that fell short and why, the figures).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "pg_servers.h"
#include "sweep.h"

namespace sweep {
namespace {

// The sanitizer build runs the binaries several times slower: it sweeps every third k of the
// error sweeps and every fifteenth of the kills unless told otherwise.
#ifdef RZV_SWEEP_SANITIZED
constexpr long kErrorStride = 3, kKillStride = 15;
#else
constexpr long kErrorStride = 1, kKillStride = 5;
#endif

// Asserts the recovery, false-success and silent-failure checks besides soundness. Off until
// the utility's recovery paths are complete; the report shows every shortfall either way.
constexpr bool kStrictRecovery = true;

// On PostgreSQL a trial costs several times more (every connect checks the password, every
// trial's servers are copied databases, dropped after it): the sweeps take every 2nd k of the
// errors and every 10th of the kills there, the sanitizer build a third of that.
#ifdef RZV_SWEEP_SANITIZED
constexpr long kPgErrorStride = 6, kPgKillStride = 30;
#else
constexpr long kPgErrorStride = 2, kPgKillStride = 10;
#endif

long stride(Fault fault) {
    if (const char* mode = std::getenv("RZV_SWEEP"); mode && std::string(mode) == "full") return 1;
    const char* s = std::getenv(fault == Fault::Kill ? "RZV_SWEEP_KILL_STRIDE"
                                                     : "RZV_SWEEP_ERROR_STRIDE");
    if (s && std::atol(s) > 0) return std::atol(s);
    long base = on_postgres() ? (fault == Fault::Kill ? kPgKillStride : kPgErrorStride)
                              : (fault == Fault::Kill ? kKillStride : kErrorStride);
    return base * sampling_factor();
}

void run_sweep(Command cmd, Fault fault) {
    Fixture f = build_fixture();
    ASSERT_TRUE(f.ok) << f.error;
    long n = count_operations(f, cmd);
    ASSERT_GT(n, 10) << "a clean " << name(cmd) << " runs more operations than that";
    std::vector<KResult> results = sweep_all(f, cmd, fault, ks(n, stride(fault)));
    std::string text = report(cmd, fault, n, results);
    std::cout << text << std::flush;
    if (const char* dir = std::getenv("RZV_SWEEP_REPORT"); dir && *dir)
        std::ofstream(std::string(dir) + "/" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt")
            << text;
    for (const auto& r : results) {
        EXPECT_TRUE(r.reached || r.k > n) << "k=" << r.k << " was not reached";
        EXPECT_TRUE(r.sound()) << "k=" << r.k << " " << r.operation;
        EXPECT_EQ(r.lost_rows, 0) << "k=" << r.k;
        if (kStrictRecovery) {
            EXPECT_TRUE(r.passed()) << "k=" << r.k << " " << r.operation;
        }
    }
    remove_fixture(f);
}

TEST(Sweep, MigrateErrors) { run_sweep(Command::Migrate, Fault::Error); }
TEST(Sweep, FallbackErrors) { run_sweep(Command::Fallback, Fault::Error); }
TEST(Sweep, MigrateKills) { run_sweep(Command::Migrate, Fault::Kill); }
TEST(Sweep, FallbackKills) { run_sweep(Command::Fallback, Fault::Kill); }

}  // namespace
}  // namespace sweep
