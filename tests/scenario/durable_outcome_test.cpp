// A side's outcome rests on its commits being on disk: the utility makes the connection's commits
// durable right before each side's closing message, and a side whose durable point fails is
// reported as failed, never as a success. The same command again reaches the clean run's end.
// The server files the run kept open are closed at its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "apply_fixtures.h"
#include "fixtures.h"
#include "harness.h"

namespace scenario {
namespace {

const std::vector<std::string> kArgs = {"MIGRATE", "D=MIG",   "S=SRV1",
                                        "C=CNTL",  "T=ROUTE", "U=SUBS1"};
const std::vector<std::string> kServers = {"SRV1", "CNTL", "CNTL1", "ROUTE"};

long long stats_field(const std::string& line, const std::string& name) {
    size_t at = line.find(" " + name + "=");
    return at == std::string::npos ? -1 : std::stoll(line.substr(at + name.size() + 2));
}

TEST(DurableOutcome, AFailedDurablePointFailsTheSideAndTheRunResumes) {
    Instance clean;
    both_sides_setup(clean);
    const std::filesystem::path stats = clean.dir() / "stats";
    RunResult ok = clean.rzvmig(kArgs, {{"ZBK_STATS", stats.string()}});
    ASSERT_EQ(ok.exit_code, 0) << ok.out;
    // Commits do not wait for the disk; the syncs are the durable points.
    const std::string line = read_file(stats);
    EXPECT_GT(stats_field(line, "syncs"), 1) << line;
    EXPECT_LT(stats_field(line, "syncs"), stats_field(line, "commit")) << line;
    // The run keeps each server file open until its end, which closes them all: no log is left
    // beside a file for the next program to replay.
    if (!on_postgres()) {
        for (const auto& e : std::filesystem::directory_iterator(clean.dir() / "zbk" / "servers"))
            EXPECT_EQ(e.path().string().find(".db-"), std::string::npos) << e.path();
    }

    Instance inst;
    both_sides_setup(inst);
    RunResult failed = inst.rzvmig(kArgs, {{"ZBK_FAULTS", "durable#1=58030"}});
    const std::vector<int> m = messages_from_section(failed);
    auto closing = std::find_if(m.begin(), m.end(), [](int n) {
        return n == kMsgSectionSucceeded || n == kMsgSectionFailed;
    });
    ASSERT_NE(closing, m.end()) << failed.out;
    EXPECT_EQ(*closing, kMsgSectionFailed) << "the data server's side: " << failed.out;
    EXPECT_EQ(std::count(m.begin(), m.end(), kMsgSectionSucceeded), 0) << failed.out;
    EXPECT_NE(failed.summary().find("Failure"), std::string::npos) << failed.summary();
    EXPECT_NE(failed.trace.find("could not be made durable: SQLSTATE 58030"), std::string::npos)
        << failed.trace;

    RunResult again = inst.rzvmig(kArgs);
    EXPECT_EQ(again.exit_code, 0) << again.out;
    EXPECT_EQ(dump_servers(inst, kServers), dump_servers(clean, kServers));
}

}  // namespace
}  // namespace scenario
