// A data server that another program holds in a write transaction while MIGRATE runs: the run
// waits for it up to the lock timeout and succeeds; a hold past the wait fails the side with
// 57033 (naming the server on SQLite), and the same command again finishes the job.
#include <gtest/gtest.h>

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
