// A data server that another program holds in a write transaction while MIGRATE runs: the run
// waits for it up to the lock timeout and succeeds; a hold past the wait fails the side with
// 57033 (naming the server on SQLite); a signal during the wait stops the run at once, as an
// interrupted run. In each case the same command again finishes the job.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "capture_fixtures.h"
#include "harness.h"

using namespace scenario;

namespace {

const std::vector<std::string> kMigrate = {"MIGRATE", "D=MIG", "S=SRV1"};

}  // namespace

TEST(BusyServer, AMigrateWaitsForAWriteTransactionOfAnotherProgram) {
    const std::string clean = clean_migrate_dump();
    Instance inst;
    standard_capture_setup(inst, "workstation");
    std::unique_ptr<WriteHold> other = hold_writes(inst, "SRV1");
    RunResult run;
    std::thread migrate([&] { run = inst.rzvmig(kMigrate, {{"ZBK_LOCK_TIMEOUT_MS", "20000"}}); });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    other.reset();
    migrate.join();
    EXPECT_EQ(run.messages().back(), kMsgSectionSucceeded) << run.out;
    EXPECT_EQ(server_dump(inst, "SRV1"), clean);
}

TEST(BusyServer, AHoldPastTheWaitFailsTheSideAndTheSameCommandFinishes) {
    const std::string clean = clean_migrate_dump();
    Instance inst;
    standard_capture_setup(inst, "workstation");
    std::unique_ptr<WriteHold> other = hold_writes(inst, "SRV1");
    RunResult run = inst.rzvmig(kMigrate, {{"ZBK_LOCK_TIMEOUT_MS", "500"}});
    other.reset();
    EXPECT_EQ(run.messages().back(), kMsgSectionFailed) << run.out;
    EXPECT_NE(run.out.find("SQLSTATE 57033, SQLCODE -913"), std::string::npos) << run.out;
    if (!on_postgres()) {
        EXPECT_NE(run.out.find("SQLERRMC SRV1; database is locked"), std::string::npos) << run.out;
    }
    RunResult again = inst.rzvmig(kMigrate);
    EXPECT_EQ(again.messages().back(), kMsgSectionSucceeded) << again.out;
    EXPECT_EQ(server_dump(inst, "SRV1"), clean);
}

// The wait is 60 s; the run must end well before it, within a bound generous enough for a
// loaded machine.
TEST(BusyServer, ASignalDuringTheWaitEndsTheRunAsAnInterruptedRun) {
    const std::string clean = clean_migrate_dump();
    Instance inst;
    standard_capture_setup(inst, "workstation");
    std::unique_ptr<WriteHold> other = hold_writes(inst, "SRV1");
    std::unique_ptr<test_process::Child> run = inst.start_rzvmig(kMigrate, {{"ZBK_LOCK_TIMEOUT_MS",
                                                                             "60000"}});
    // On PostgreSQL the run's session shows its wait; on SQLite the run waits at its first
    // statement at SRV1, right after the side has started.
    const auto waiting = [&] {
        if (on_postgres()) return waits_for_lock(inst, "SRV1");
        return read_file(inst.dir() / Instance::kConsoleFile).find("RZV2714I") != std::string::npos;
    };
    while (run->running() && !waiting()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(run->running()) << read_file(inst.dir() / Instance::kConsoleFile);
    if (!on_postgres()) std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto signalled = std::chrono::steady_clock::now();
    run->send(SIGINT);
    RunResult r = inst.finish_rzvmig(*run);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(20));
    EXPECT_EQ(r.exit_code, 3) << r.out;
    const std::vector<int> m = r.messages();
    ASSERT_GE(m.size(), 2u) << r.out;
    EXPECT_EQ(std::vector<int>(m.end() - 2, m.end()),
              (std::vector<int>{kMsgRunInterrupted, kMsgSectionFailed}))
        << r.out;
    EXPECT_NE(r.trace.find("\n  Signal 2: the run stops (the last statement ended with SQLSTATE "
                           "57014)."),
              std::string::npos)
        << r.trace;
    EXPECT_EQ(r.summary().substr(34, 7), "Failure") << r.summary();

    other.reset();
    RunResult again = inst.rzvmig(kMigrate);
    EXPECT_EQ(again.messages().back(), kMsgSectionSucceeded) << again.out;
    EXPECT_EQ(server_dump(inst, "SRV1"), clean);
}
