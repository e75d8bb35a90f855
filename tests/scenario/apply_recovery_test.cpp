// The subscriber side run again after an earlier run: a two-sided FALLBACK whose subscriber
// finished and whose data server failed, finished by the same command line; CLEANUP told apart
// from a subscriber that was never migrated or whose backup alone is gone; failed existence
// tests that must not count as missing tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "apply_fixtures.h"
#include "capture_fixtures.h"
#include "cleanup_fixtures.h"
#include "fixtures.h"
#include "harness.h"

using namespace scenario;

namespace {

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

const std::vector<std::string> kBothSides = {"D=MIG", "S=SRV1", "C=CNTL", "T=ROUTE", "U=SUBS1"};

std::vector<std::string> both(const std::string& command) {
    std::vector<std::string> args = {command};
    args.insert(args.end(), kBothSides.begin(), kBothSides.end());
    return args;
}

// The standard capture setup (data server SRV1) with a subscriber SUBS1 of one member: SET1 of
// SALES.ORDERS into SALES.ORDERS_CP at COPY1, whose version-1 row is at CNTL1.
void two_sided_setup(const Instance& inst) {
    standard_capture_setup(inst, "workstation");
    make_control_server(inst, "CNTL");
    make_routing_server(inst, "ROUTE", "SUBS1", {"CNTL1"});
    V1Sub sub;
    sub.status = 2;
    sub.last_diff_sequence = "X'000000000000000000B1'";
    sub.logmarker = "2001-07-01-12.00.00.000000";
    sub.lastrun = "2001-07-01-12.30.00.000000";
    make_v1_control_server(inst, "CNTL1", "SUBS1", {sub}, {V1Col{}});
    inst.sql("MIG", insert_ref(RefRow{}));
}

const std::vector<std::string> kTwoSidedServers = {"LOCAL", "MIG",   "SRV1",
                                                   "CNTL",  "ROUTE", "CNTL1"};

// The section messages of a run: everything after the start-up messages.
std::vector<int> sections(const RunResult& r) {
    std::vector<int> m = r.messages();
    auto first = std::find(m.begin(), m.end(), kMsgSectionStarts);
    return std::vector<int>(first, m.end());
}

std::string statuses(const RunResult& r) { return r.summary().substr(24, 10 + 16 + 19); }

}  // namespace

// The subscriber falls back, then the data server fails before it changes anything. The same
// command line again tells the subscriber it was completed and falls the data server back: the
// servers end as after one clean FALLBACK of both sides.
TEST(ApplyRecovery, TheSameFallbackFinishesTheDataServerAfterTheSubscriber) {
    Instance clean;
    two_sided_setup(clean);
    ASSERT_EQ(statuses(clean.rzvmig(both("MIGRATE"))),
              "MIGRATE   Success         Success            ");
    ASSERT_EQ(statuses(clean.rzvmig(both("FALLBACK"))),
              "FALLBACK  Success         Success            ");
    const std::string done = dump_servers(clean, kTwoSidedServers);

    Instance inst;
    two_sided_setup(inst);
    ASSERT_EQ(statuses(inst.rzvmig(both("MIGRATE"))),
              "MIGRATE   Success         Success            ");
    RunResult failed = inst.rzvmig(both("FALLBACK"),
                                   {{"ZBK_FAULTS",
                                     "prepare~SELECT COUNT(*) FROM RZV.QMXSNAP_PRUNCNTL=58004"}});
    ASSERT_TRUE(has(failed.err, "zbk: fault injected:")) << failed.err;
    EXPECT_EQ(statuses(failed), "FALLBACK  Failure         Success            ") << failed.out;

    RunResult again = inst.rzvmig(both("FALLBACK"));
    EXPECT_EQ(again.exit_code, 0);
    std::vector<int> m = sections(again);
    const std::vector<int> subscriber = {kMsgSectionStarts,        kMsgTableBegins,
                                         kMsgConnectionVerified,   kMsgConnectionVerified,
                                         kMsgSideCompletedEarlier, kMsgSectionSucceeded};
    ASSERT_GE(m.size(), subscriber.size()) << again.out;
    EXPECT_EQ(std::vector<int>(m.begin(), m.begin() + static_cast<long>(subscriber.size())),
              subscriber)
        << again.out;
    EXPECT_EQ(m.back(), kMsgSectionSucceeded) << again.out;
    EXPECT_EQ(statuses(again), "FALLBACK  Success         Success            ") << again.out;
    EXPECT_EQ(dump_servers(inst, kTwoSidedServers), done);
}

// Without a routing backup, CLEANUP counts as completed only when the routing table is retired
// and no version-1 table is left at the control servers of the migration data; otherwise it is
// refused as before and nothing changes.
TEST(ApplyRecovery, CleanupWithoutBackupIsCompletedOnlyWhenNothingIsLeft) {
    struct Case {
        std::string name;
        std::function<void(const Instance&)> change;
        std::vector<int> section;
    };
    const std::string routing_table =
        std::string("CREATE TABLE ") + kSubscriber +
        ".QMXSNAP_ROUTING (CNTL_SERVER CHAR(18) NOT NULL, TRY_CONNECT_TIME TIMESTAMP);\n";
    const std::vector<Case> cases = {
        {"never migrated: the routing table is in place",
         [&](const Instance& i) {
             i.sql(kRoutingServer, std::string("DROP TABLE ") + kSubscriber +
                                       ".QMXSNAP_ROUTING1;\n" + routing_table);
         },
         {kMsgSectionStarts, kMsgConnectionVerified, kMsgTableMissing, kMsgSectionFailed}},
        {"the backup alone is gone: the version-1 tables are still at CNTL2",
         [](const Instance& i) {
             i.sql(kRoutingServer,
                   std::string("DROP TABLE ") + kSubscriber + ".QMXSNAP_ROUTING1;\n");
             i.sql("CNTL1", std::string("DROP TABLE ") + kSubscriber + ".QMXSNAP_REF_CNTL;\n" +
                                "DROP TABLE " + kSubscriber + ".QMXSNAP_REF_COLS;\n" +
                                "DROP TABLE " + kSubscriber + ".QMXSNAP_TRAIL;\n");
         },
         {kMsgSectionStarts, kMsgConnectionVerified, kMsgConnectionVerified, kMsgConnectionVerified,
          kMsgTableMissing, kMsgSectionFailed}},
        {"a current subscription table is missing",
         [](const Instance& i) {
             i.sql(kRoutingServer,
                   std::string("DROP TABLE ") + kSubscriber + ".QMXSNAP_ROUTING1;\n");
             for (const char* cs : {"CNTL1", "CNTL2"})
                 i.sql(cs, std::string("DROP TABLE ") + kSubscriber + ".QMXSNAP_REF_CNTL;\n" +
                               "DROP TABLE " + kSubscriber + ".QMXSNAP_REF_COLS;\n" +
                               "DROP TABLE " + kSubscriber + ".QMXSNAP_TRAIL;\n");
             i.sql(kCurrentCntlServer, "DROP TABLE RZV.QMXSNAP_SUBS_COLS");
         },
         {kMsgSectionStarts, kMsgConnectionVerified, kMsgConnectionVerified, kMsgConnectionVerified,
          kMsgConnectionVerified, kMsgTableMissing, kMsgSectionFailed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Instance inst;
        cleanup_migdb_setup(inst);
        migrated_subscriber_setup(inst, "workstation", {{"CNTL1"}, {"CNTL2"}});
        c.change(inst);
        const std::vector<std::string> servers = {kRoutingServer, kCurrentCntlServer, "CNTL1",
                                                  "CNTL2"};
        const std::string before = dump_servers(inst, servers);
        RunResult r = inst.rzvmig(cleanup_args(false, true));
        EXPECT_EQ(sections(r), c.section) << r.out;
        EXPECT_TRUE(has(r.out, "RZV2726E: Table SUBS1.QMXSNAP_ROUTING1 ")) << r.out;
        EXPECT_EQ(dump_servers(inst, servers), before);
    }
}

// A failed existence test at a control server fails the subscriber's CLEANUP: the routing backup
// stays, and the same CLEANUP again drops what is left.
TEST(ApplyRecovery, AFailedExistenceTestKeepsTheRoutingBackupForTheNextCleanup) {
    Instance inst;
    cleanup_migdb_setup(inst);
    migrated_subscriber_setup(inst, "workstation", {{"CNTL1"}, {"CNTL2"}});
    RunResult r = inst.rzvmig(cleanup_args(false, true),
                              {{"ZBK_FAULTS",
                                "prepare~SELECT * FROM SUBS1.QMXSNAP_REF_COLS=58004"}});
    EXPECT_EQ(sections(r), (std::vector<int>{kMsgSectionStarts, kMsgConnectionVerified,
                                             kMsgConnectionVerified, kMsgObjectIsTable,
                                             kMsgTableEnded, kMsgPrepareFailed, kMsgSectionFailed}))
        << r.out;
    EXPECT_EQ(inst.object_type(kRoutingServer, kSubscriber, "QMXSNAP_ROUTING1"), "T");
    EXPECT_EQ(inst.object_type("CNTL2", kSubscriber, "QMXSNAP_REF_CNTL"), "T");

    RunResult again = inst.rzvmig(cleanup_args(false, true));
    EXPECT_EQ(sections(again),
              (std::vector<int>{
                  kMsgSectionStarts, kMsgConnectionVerified, kMsgConnectionVerified, kMsgTableEnded,
                  kMsgObjectIsTable, kMsgTableEnded, kMsgObjectIsTable, kMsgTableEnded,  // CNTL1
                  kMsgConnectionVerified, kMsgObjectIsTable, kMsgTableEnded, kMsgObjectIsTable,
                  kMsgTableEnded, kMsgObjectIsTable, kMsgTableEnded,  // CNTL2
                  kMsgConnectionVerified, kMsgObjectIsTable, kMsgTableEnded, kMsgSectionSucceeded}))
        << again.out;
    for (const char* cs : {"CNTL1", "CNTL2"})
        for (const char* t : {"QMXSNAP_REF_CNTL", "QMXSNAP_REF_COLS", "QMXSNAP_TRAIL"})
            EXPECT_EQ(inst.object_type(cs, kSubscriber, t), "") << cs << " " << t;
    EXPECT_EQ(inst.object_type(kRoutingServer, kSubscriber, "QMXSNAP_ROUTING1"), "");
}

// A routing backup left by an earlier MIGRATE whose existence test fails is neither taken for
// missing nor filled a second time: the MIGRATE fails with the routing table in place, and the
// same MIGRATE again retires it into a backup holding each control server once.
TEST(ApplyRecovery, AFailedTestOfAnEarlierRoutingBackupDoesNotDoubleItsRows) {
    Instance inst;
    standard_subscriber_setup(inst);
    inst.sql("ROUTE", "CREATE TABLE SUBS1.QMXSNAP_ROUTING1 (CNTL_SERVER CHAR(18) NOT NULL, "
                      "TRY_CONNECT_TIME TIMESTAMP);\n"
                      "INSERT INTO SUBS1.QMXSNAP_ROUTING1 SELECT * FROM SUBS1.QMXSNAP_ROUTING;\n");
    RunResult r = inst.rzvmig(subscriber_migrate_args(),
                              {{"ZBK_FAULTS",
                                "prepare~SELECT * FROM SUBS1.QMXSNAP_ROUTING1=58004"}});
    std::vector<int> m = sections(r);
    ASSERT_GE(m.size(), 3u) << r.out;
    EXPECT_EQ(std::vector<int>(m.end() - 3, m.end()),
              (std::vector<int>{kMsgConnectionVerified, kMsgPrepareFailed, kMsgSectionFailed}))
        << r.out;
    EXPECT_EQ(inst.object_type("ROUTE", "SUBS1", "QMXSNAP_ROUTING"), "T");

    RunResult again = inst.rzvmig(subscriber_migrate_args());
    EXPECT_TRUE(has(again.out, "RZV2715I")) << again.out;
    EXPECT_EQ(inst.object_type("ROUTE", "SUBS1", "QMXSNAP_ROUTING"), "");
    EXPECT_EQ(inst.query("ROUTE", "SELECT CNTL_SERVER FROM SUBS1.QMXSNAP_ROUTING1 ORDER BY 1"),
              (Rows{{"CNTL1"}, {"CNTL2"}}));
}

// A catalog look-up that fails while the subscriber's MIGRATE checks its servers stops the
// MIGRATE there: before, the walk simply ended, no control server was migrated and the routing
// table was still retired, with the side reported a success.
TEST(ApplyRecovery, AFailedCatalogLookUpStopsTheMigrateBeforeAnythingIsWritten) {
    Instance inst;
    standard_subscriber_setup(inst);
    const std::string before = dump_servers(inst, kSubscriberServers);
    RunResult r = inst.rzvmig(subscriber_migrate_args(),
                              {{"ZBK_FAULTS", "open~SELECT TYPE FROM=58004"}});
    EXPECT_EQ(sections(r), (std::vector<int>{kMsgSectionStarts, kMsgConnectionVerified,
                                             kMsgOpenFailed, kMsgSectionFailed}))
        << r.out;
    EXPECT_TRUE(has(r.summary(), "Failure  ")) << r.summary();
    EXPECT_EQ(dump_servers(inst, kSubscriberServers), before);
}

// The same two-sided MIGRATE twice: the second run finds the data server converted and the
// subscriber's routing table retired with its subscriptions at the control server. Both sides
// succeed, the subscriber told that an earlier run completed it, and no server changes: also
// not the pruning-control row of an omitted subscription, which the subscriber's side deleted
// after the data server's side had copied it from the 18-character version-1 table.
TEST(ApplyRecovery, TheSameMigrateTwiceChangesNothingTheSecondTime) {
    struct Case {
        std::string name;
        bool omitted_stock;
    };
    for (const Case& c : {Case{"one member", false},
                          Case{"and an omitted subscription of the source entry", true}}) {
        SCOPED_TRACE(c.name);
        Instance inst;
        two_sided_setup(inst);
        const std::string stock_row =
            "SELECT COUNT(*) FROM RZV.QMXSNAP_PRUNCNTL WHERE SOURCE_OWNER = 'SRC'";
        if (c.omitted_stock) {
            RefRow stock;
            stock.base_table = "STOCK";
            stock.copy_server = "COPY2";
            stock.copy_alias = "COPY2";
            stock.copy_table = "STOCK_CP";
            stock.source_owner = "SRC";
            stock.source_table = "STOCK_V";
            stock.source_view_qual = 2;
            stock.omit = "Y";
            stock.final_set_name = std::nullopt;
            inst.sql("MIG", insert_ref(stock));
        }
        ASSERT_EQ(statuses(inst.rzvmig(both("MIGRATE"))),
                  "MIGRATE   Success         Success            ");
        EXPECT_EQ(inst.query("SRV1", stock_row), (Rows{{c.omitted_stock ? "0" : "1"}}));
        const std::string migrated = dump_servers(inst, kTwoSidedServers);
        RunResult again = inst.rzvmig(both("MIGRATE"));
        EXPECT_EQ(statuses(again), "MIGRATE   Success         Success            ") << again.out;
        std::vector<int> m = sections(again);
        ASSERT_GE(m.size(), 3u) << again.out;
        EXPECT_EQ(std::vector<int>(m.end() - 3, m.end()),
                  (std::vector<int>{kMsgConnectionVerified, kMsgSideCompletedEarlier,
                                    kMsgSectionSucceeded}))
            << again.out;
        EXPECT_TRUE(has(again.out, "MIGRATE for the subscriber SUBS1 was completed")) << again.out;
        EXPECT_EQ(dump_servers(inst, kTwoSidedServers), migrated);
    }
}
