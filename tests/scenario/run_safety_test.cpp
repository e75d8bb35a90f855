// Two things that keep a run honest about what it changed: the commit that CONNECT RESET makes
// when a run moves on from a server is checked like a COMMIT, and two runs never work on one
// instance at once (the run lock, which a killed run does not leave behind).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "apply_fixtures.h"
#include "capture_fixtures.h"
#include "fixtures.h"
#include "harness.h"

using namespace scenario;
namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kBothSides = {"MIGRATE", "D=MIG",   "S=SRV1",
                                             "C=CNTL",  "T=ROUTE", "U=SUBS1"};

// The messages of the section whose start message (714) names `role`, up to its end.
std::vector<int> section(const RunResult& r, const std::string& role) {
    std::vector<int> out;
    bool in = false;
    size_t line_start = 0;
    const std::string& text = r.out;
    while (line_start < text.size()) {
        size_t end = text.find('\n', line_start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(line_start, end - line_start);
        line_start = end + 1;
        std::vector<int> n = message_numbers(line);
        if (n.empty()) continue;
        if (n[0] == kMsgSectionStarts) in = line.find(role) != std::string::npos;
        if (in) out.push_back(n[0]);
        if (in && (n[0] == kMsgSectionSucceeded || n[0] == kMsgSectionFailed)) in = false;
    }
    return out;
}

bool contains(const std::vector<int>& v, int n) {
    return std::find(v.begin(), v.end(), n) != v.end();
}

// The CONNECT RESET that leaves the control server commits the work done there. When that commit
// fails (a full disk, an engine fault; injected here for the resets that leave CNTL) the work is
// rolled back: the side must fail with the commit's message, not end "Success" with no
// subscription set at the control server.
TEST(RunSafety, ACommitThatFailsInConnectResetFailsTheSide) {
    Instance inst;
    both_sides_setup(inst);
    RunResult r = inst.rzvmig(kBothSides, {{"ZBK_FAULTS", "commit~CONNECT RESET CNTL=58004"}});
    ASSERT_EQ(r.exit_code, 2) << r.out;
    std::vector<int> data = section(r, "data server");
    std::vector<int> subscriber = section(r, "subscriber");
    ASSERT_FALSE(data.empty()) << r.out;
    EXPECT_EQ(data.back(), kMsgSectionSucceeded) << r.out;
    ASSERT_FALSE(subscriber.empty()) << r.out;
    EXPECT_EQ(subscriber.back(), kMsgSectionFailed) << r.out;
    EXPECT_TRUE(contains(subscriber, kMsgCommitFailed)) << r.out;
    EXPECT_NE(r.trace.find("RZV2772E: An SQL COMMIT failed: SQLSTATE 58004"), std::string::npos)
        << r.trace;
    std::string summary = r.summary();
    EXPECT_NE(summary.find("Success         Failure  "), std::string::npos) << summary;
    EXPECT_EQ(inst.query("CNTL", "SELECT COUNT(*) FROM RZV.QMXSNAP_SUBS_SET"), (Rows{{"0"}}));
}

// A run that starts while another works on the instance is refused at once, before it touches
// a server or writes a run file; a run that was killed leaves no lock behind.
TEST(RunSafety, ASecondRunIsRefusedWhileTheFirstHoldsTheInstance) {
    Instance inst;
    both_sides_setup(inst);
    const std::vector<std::string> subscriber_servers = {"CNTL", "ROUTE", "CNTL1"};
    std::string before = dump_servers(inst, subscriber_servers);

    // The first run is made slow: its first write at SRV1 waits out the lock timeout.
    std::unique_ptr<WriteHold> reader = hold_writes(inst, "SRV1");
    RunResult first;
    std::thread runner([&] {
        first = inst.rzvmig({"MIGRATE", "D=MIG", "S=SRV1"}, {{"ZBK_LOCK_TIMEOUT_MS", "4000"}});
    });
    // Its trace file exists once it holds the lock (the run files are opened after it).
    auto traced = [&] {
        for (const auto& e : fs::directory_iterator(inst.dir()))
            if (e.path().extension() == ".TRC") return true;
        return false;
    };
    for (int i = 0; i < 500 && !traced(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(traced());

    fs::path second_dir = inst.dir() / "second";
    fs::create_directories(second_dir);
    fs::copy_file(inst.dir() / (inst.user() + ".PWD"), second_dir / (inst.user() + ".PWD"));
    ProcResult second = run_process(rzvmig_path(), kBothSides, second_dir,
                                    {{"TZ", "UTC"},
                                     {"ZBK_INSTANCE", (inst.dir() / "zbk").string()}});
    // The admin tool is not blocked by the lock.
    EXPECT_EQ(inst.query("MIG", "SELECT COUNT(*) FROM RZV.GLOBAL_REF_CNTL"), (Rows{{"2"}}));
    runner.join();
    reader.reset();

    EXPECT_EQ(second.exit_code, 4) << second.out;
    EXPECT_EQ(message_numbers(second.out), (std::vector<int>{kMsgRunLockHeld})) << second.out;
    EXPECT_NE(second.out.find("rzvmig MIGRATE, process "), std::string::npos) << second.out;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(second_dir)) left.push_back(e.path().filename());
    EXPECT_EQ(left, (std::vector<std::string>{inst.user() + ".PWD"}));
    EXPECT_EQ(first.exit_code, 2) << first.out;
    // The second run named the subscriber too; none of its servers was touched.
    EXPECT_EQ(dump_servers(inst, subscriber_servers), before);

    // A killed run leaves no lock, so the next run is not refused.
    RunResult killed = inst.rzvmig(kBothSides, {{"ZBK_FAULTS", "any#20=KILL"}});
    EXPECT_NE(killed.err.find("zbk: fault injected: any#20=KILL"), std::string::npos) << killed.err;
    EXPECT_NE(killed.exit_code, 0);
    RunResult next = inst.rzvmig({"MIGRATE", "D=MIG", "S=SRV1"});
    EXPECT_EQ(next.exit_code, 0) << next.out;
    EXPECT_FALSE(contains(next.messages(), kMsgRunLockHeld)) << next.out;
    EXPECT_TRUE(contains(next.messages(), kMsgSectionStarts)) << next.out;
}

}  // namespace
