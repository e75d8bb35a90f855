// The data server after a run that stopped half way, or after the same command ran before:
// the same command line again finishes the work, or says the side is done, or says what to
// type, and never plants rows or drops what is still needed.
#include <gtest/gtest.h>

#include <algorithm>

#include "capture_fixtures.h"
#include "harness.h"

using namespace scenario;

namespace {

const std::vector<std::string> kMigrate = {"MIGRATE", "D=MIG", "S=SRV1"};
const std::vector<std::string> kFallback = {"FALLBACK", "D=MIG", "S=SRV1"};
const std::vector<std::string> kCleanup = {"CLEANUP", "D=MIG", "S=SRV1"};

const char* const kPrunCntl =
    "SELECT * FROM RZV.QMXSNAP_PRUNCNTL ORDER BY SOURCE_OWNER, SOURCE_TABLE, TARGET_TABLE";

bool has(const std::vector<int>& m, int number) {
    return std::find(m.begin(), m.end(), number) != m.end();
}

std::vector<int> tail(const std::vector<int>& m, size_t n) {
    return std::vector<int>(m.end() - static_cast<long>(std::min(n, m.size())), m.end());
}

// The standard setup after the commands `steps` ran cleanly; kCaptureAdvance after MIGRATE.
void prepare(Instance& inst, const std::vector<std::vector<std::string>>& steps) {
    standard_capture_setup(inst, "workstation");
    for (const auto& args : steps) {
        RunResult r = inst.rzvmig(args);
        ASSERT_EQ(r.messages().back(), kMsgSectionSucceeded) << r.out;
        if (args == kMigrate) inst.sql("SRV1", kCaptureAdvance);
    }
}

// SRV1 after the clean runs of `steps`.
std::string clean_dump(const std::vector<std::vector<std::string>>& steps) {
    Instance inst;
    prepare(inst, steps);
    return server_dump(inst, "SRV1");
}

}  // namespace

TEST(CaptureRecovery, ASecondMigrateLeavesThePruningControlAsTheSubscriberMadeIt) {
    Instance inst;
    standard_capture_setup(inst, "workstation");
    ASSERT_EQ(inst.rzvmig(kMigrate).messages().back(), kMsgSectionSucceeded);
    const std::string migrated = server_dump(inst, "SRV1");

    // Run again straight away: nothing changes.
    RunResult same = inst.rzvmig(kMigrate);
    EXPECT_EQ(same.messages().back(), kMsgSectionSucceeded) << same.out;
    EXPECT_EQ(server_dump(inst, "SRV1"), migrated);

    // The subscriber's MIGRATE has moved rows to their subscription set since and deleted
    // that of an omitted subscription: the copies are not made again.
    inst.sql("SRV1", "UPDATE RZV.QMXSNAP_PRUNCNTL SET APPLY_QUAL = 'QUAL1', SET_NAME = 'SET1', "
                     "CNTL_SERVER = 'CNTL9', CNTL_ALIAS = 'CNTL9';\n"
                     "DELETE FROM RZV.QMXSNAP_PRUNCNTL WHERE SOURCE_OWNER = 'SRC';\n");
    const Rows moved = inst.query("SRV1", kPrunCntl);
    ASSERT_EQ(moved.size(), 5u);
    RunResult r = inst.rzvmig(kMigrate);
    const std::vector<int> m = r.messages();
    EXPECT_EQ(m.back(), kMsgSectionSucceeded) << r.out;
    EXPECT_EQ(std::count(m.begin(), m.end(), kMsgObjectIsView), 5) << r.out;
    EXPECT_EQ(inst.query("SRV1", kPrunCntl), moved);
    EXPECT_EQ(r.trace.find("INSERT INTO RZV.QMXSNAP_PRUNCNTL"), std::string::npos);
}

TEST(CaptureRecovery, AnInterruptedRegistrationConversionIsFinished) {
    const std::string clean = clean_dump({kMigrate});
    const std::map<std::string, std::string> fault = {
        {"ZBK_FAULTS", "immediate~CREATE VIEW RZV.QMXSNAP_CD_CNTL=58004"}};

    Instance inst;
    standard_capture_setup(inst, "workstation");
    const Rows v1 = inst.query("SRV1", "SELECT * FROM RZV.QMXSNAP_CD_CNTL ORDER BY BASE_TABLE");
    ASSERT_EQ(inst.rzvmig(kMigrate, fault).messages().back(), kMsgSectionFailed);
    ASSERT_EQ(inst.object_type("SRV1", "RZV", "QMXSNAP_CD_CNTL"), "");
    ASSERT_EQ(inst.object_type("SRV1", "RZV", "QMXSNAP_CD_CNTL1"), "T");

    // CLEANUP in that state would drop the only copy of the version-1 rows: it refuses and
    // gives the command that finishes the migration.
    RunResult cleanup = inst.rzvmig(kCleanup);
    EXPECT_EQ(cleanup.messages(),
              (std::vector<int>{kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionVerified,
                                kMsgSectionStarts, kMsgConnectionVerified, kMsgMigrateNotCompleted,
                                kMsgSectionFailed}))
        << cleanup.out;
    EXPECT_NE(cleanup.out.find("rzvmig MIGRATE D=MIG S=SRV1 "), std::string::npos);
    EXPECT_EQ(inst.object_type("SRV1", "RZV", "QMXSNAP_CD_CNTL1"), "T");

    RunResult again = inst.rzvmig(kMigrate);
    EXPECT_TRUE(has(again.messages(), kMsgResumedFromBackup)) << again.out;
    EXPECT_EQ(again.messages().back(), kMsgSectionSucceeded) << again.out;
    inst.sql("SRV1", kCaptureAdvance);
    EXPECT_EQ(server_dump(inst, "SRV1"), clean);

    // FALLBACK from the interrupted state brings the version-1 rows back.
    Instance back;
    standard_capture_setup(back, "workstation");
    ASSERT_EQ(back.rzvmig(kMigrate, fault).messages().back(), kMsgSectionFailed);
    RunResult fb = back.rzvmig(kFallback);
    EXPECT_EQ(fb.messages().back(), kMsgSectionSucceeded) << fb.out;
    EXPECT_EQ(back.query("SRV1", "SELECT * FROM RZV.QMXSNAP_CD_CNTL ORDER BY BASE_TABLE"), v1);
    EXPECT_EQ(back.object_type("SRV1", "RZV", "QMXSNAP_CD_CNTL1"), "");

    // With the kept rows gone as well, MIGRATE names the missing table.
    Instance gone;
    standard_capture_setup(gone, "workstation");
    ASSERT_EQ(gone.rzvmig(kMigrate, fault).messages().back(), kMsgSectionFailed);
    gone.sql("SRV1", "DROP TABLE RZV.QMXSNAP_CD_CNTL1;\n");
    RunResult none = gone.rzvmig(kMigrate);
    EXPECT_EQ(tail(none.messages(), 2), (std::vector<int>{kMsgTableMissing, kMsgSectionFailed}))
        << none.out;
    EXPECT_NE(none.out.find("RZV2726E: Table RZV.QMXSNAP_CD_CNTL does not exist"),
              std::string::npos);
}

// A run that stops where one commit has happened and the next has not, and the same command
// again: it finishes with message `finish` and reaches the clean run's end state.
TEST(CaptureRecovery, TheSameCommandFinishesWhatAFailureLeftHalfDone) {
    struct Case {
        std::string name;
        std::vector<std::vector<std::string>> before;  // clean runs first
        std::vector<std::string> args;
        std::string fault;
        int finish;  // the message that tells the rerun finishes the earlier run's step, or 0
    };
    const std::vector<Case> cases = {
        {"MIGRATE: the view of a pruning-control name",
         {},
         kMigrate,
         "immediate~CREATE VIEW \"RZV\".\"PRUNCNTL1\"=58004",
         kMsgResumedFromBackup},
        {"FALLBACK: the restore of a pruning-control table",
         {kMigrate},
         kFallback,
         "immediate~INSERT INTO \"RZV\".\"PRUNCNTL1\"=58004",
         kMsgResumedFromBackup},
        {"FALLBACK: the drop of the registrations",
         {kMigrate},
         kFallback,
         "immediate~DROP TABLE RZV.QMXSNAP_REGISTER=58004",
         kMsgFallbackLeftoverDropped},
        {"CLEANUP: the drop of the kept version-1 rows",
         {kMigrate},
         kCleanup,
         "immediate~DROP TABLE RZV.QMXSNAP_CD_CNTL1=58004",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::string>> all = c.before;
        all.push_back(c.args);
        const std::string clean = clean_dump(all);

        Instance inst;
        prepare(inst, c.before);
        RunResult faulted = inst.rzvmig(c.args, {{"ZBK_FAULTS", c.fault}});
        ASSERT_NE(faulted.err.find("zbk: fault injected:"), std::string::npos);
        EXPECT_EQ(faulted.messages().back(), kMsgSectionFailed) << faulted.out;

        RunResult again = inst.rzvmig(c.args);
        if (c.finish != 0) {
            EXPECT_TRUE(has(again.messages(), c.finish)) << again.out;
        }
        EXPECT_EQ(again.messages().back(), kMsgSectionSucceeded) << again.out;
        if (c.args == kMigrate) inst.sql("SRV1", kCaptureAdvance);
        EXPECT_EQ(server_dump(inst, "SRV1"), clean);
    }
}

// An existence test that fails (not a missing object: the statement itself) is reported and
// rolls back the open work: the side fails instead of going on as if the table were absent,
// and the same command again reaches the clean end state.
TEST(CaptureRecovery, AFailedExistenceTestFailsTheSide) {
    struct Case {
        std::vector<std::vector<std::string>> before;
        std::vector<std::string> args;
        std::string fault;
    };
    const std::vector<Case> cases = {
        {{}, kMigrate, "prepare~ SELECT * FROM RZV.QMXSNAP_UOW=58004"},
        {{kMigrate}, kFallback, "prepare~ SELECT * FROM RZV.QMXSNAP_PRUNCNTL=58004"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        std::vector<std::vector<std::string>> all = c.before;
        all.push_back(c.args);
        const std::string clean = clean_dump(all);

        Instance inst;
        prepare(inst, c.before);
        RunResult faulted = inst.rzvmig(c.args, {{"ZBK_FAULTS", c.fault}});
        EXPECT_EQ(tail(faulted.messages(), 2),
                  (std::vector<int>{kMsgPrepareFailed, kMsgSectionFailed}))
            << faulted.out;
        EXPECT_EQ(faulted.summary().substr(24 + 10, 9), "Failure  ");

        RunResult again = inst.rzvmig(c.args);
        EXPECT_EQ(again.messages().back(), kMsgSectionSucceeded) << again.out;
        if (c.args == kMigrate) inst.sql("SRV1", kCaptureAdvance);
        EXPECT_EQ(server_dump(inst, "SRV1"), clean);
    }
}
