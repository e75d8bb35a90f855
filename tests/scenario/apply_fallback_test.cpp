// FALLBACK of a subscriber: whole runs over the standard subscriber setup after its MIGRATE,
// the registered-target warnings, the refusals, the edge cases of the routing table and of
// another apply qualifier, and failures half way with what a later FALLBACK does.
#include <gtest/gtest.h>

#include <functional>

#include "apply_fixtures.h"
#include "fixtures.h"
#include "harness.h"

using namespace scenario;

namespace {

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// What the apply program does between MIGRATE and FALLBACK: SET1 and SET2 run.
const char* const kAdvanceSets =
    "UPDATE RZV.QMXSNAP_SUBS_SET SET STATUS = 7, LASTRUN = '2002-03-01-10.00.00.000000', "
    "LASTSUCCESS = '2002-03-01-09.59.00.000000', SYNCHPOINT = X'000000000000000000C1' WHERE "
    "SET_NAME = 'SET1';\n"
    "UPDATE RZV.QMXSNAP_SUBS_SET SET STATUS = 0, LASTRUN = '2002-03-02-10.00.00.000000', "
    "LASTSUCCESS = NULL, SYNCHPOINT = NULL WHERE SET_NAME = 'SET2';\n";

// The standard setup before MIGRATE, changed by hand into what MIGRATE, the advance above and
// FALLBACK leave behind:
// - the version-1 rows of the two members found in their sets carry the sets' STATUS,
//   SYNCHPOINT, LASTSUCCESS and LASTRUN (SET2's NULL LASTSUCCESS gives a NULL log marker).
//   The second member of SET1 (target server COPY2, the set's is COPY1) is not found and its
//   row stays; the skipped, omitted and statement rows stay;
// - the pruning-control rows of the omitted subscription, deleted by MIGRATE, are not back;
// - the five subscription tables are dropped (the apply trail stays);
// - the routing table is back with its rows and its backup is gone.
void expected_after_fallback(const Instance& inst) {
    standard_subscriber_setup(inst);
    inst.sql("CNTL2",
             "UPDATE QMXSNAP_REF_CNTL SET STATUS = 7, LAST_DIFF_SEQUENCE = "
             "X'000000000000000000C1', QMXSNAP_LOGMARKER = '2002-03-01-09.59.00.000000', "
             "LASTRUN = '2002-03-01-10.00.00.000000' WHERE COPY_TABLE = 'ORDERS_CP';\n"
             "UPDATE QMXSNAP_REF_CNTL SET STATUS = 0, LAST_DIFF_SEQUENCE = NULL, "
             "QMXSNAP_LOGMARKER = NULL, LASTRUN = '2002-03-02-10.00.00.000000' WHERE "
             "COPY_TABLE = 'ORDERS3_CP';\n",
             "SUBS1");
    for (const char* ds : {"SRV1", "SRV2"})
        inst.sql(ds, "DELETE FROM RZV.QMXSNAP_PRUNCNTL WHERE TARGET_TABLE = 'OLD_CP'");
    inst.sql("CNTL", "DROP TABLE RZV.QMXSNAP_SUBS_SET;\nDROP TABLE RZV.QMXSNAP_SUBS_MEMBR;\n"
                     "DROP TABLE RZV.QMXSNAP_SUBS_COLS;\nDROP TABLE RZV.QMXSNAP_SUBS_STMTS;\n"
                     "DROP TABLE RZV.QMXSNAP_SUBS_EVENT;\n");
}

// The standard setup, migrated, with the sets advanced.
void migrated(const Instance& inst) {
    standard_subscriber_setup(inst);
    RunResult m = inst.rzvmig(subscriber_migrate_args());
    ASSERT_TRUE(has(m.out, "RZV2715I")) << m.out;
    inst.sql("CNTL", kAdvanceSets);
}

// The section of a complete FALLBACK of the standard setup.
const std::vector<int> kFallbackSection = {
    kMsgSectionStarts, kMsgTableBegins, kMsgConnectionVerified,
    kMsgObjectIsTable,  // CNTL: the set table
    // COPY1, target of the COPY_STRUCTURE 3 member: not registered there
    kMsgConnectionVerified, kMsgObjectIsTable,
    kMsgConnectionVerified,                          // the routing backup
    kMsgConnectionVerified, kMsgConnectionVerified,  // status written back at CNTL1 and CNTL2
    // pruning control handed back at SRV1 and DATASERVER2
    kMsgConnectionVerified, kMsgConnectionVerified,
    kMsgConnectionVerified,  // the subscriptions deleted at CNTL, its tables dropped
    kMsgConnectionVerified, kMsgTableEnded, kMsgSectionSucceeded};  // the routing table restored

// The section of a FALLBACK that finishes one stopped after the subscriptions were removed:
// the state is read at CNTL and ROUTE, what is left of the subscription tables goes at CNTL and
// the routing table is restored at ROUTE.
const std::vector<int> kFinishingSection = {kMsgSectionStarts,      kMsgTableBegins,
                                            kMsgConnectionVerified, kMsgConnectionVerified,
                                            kMsgConnectionVerified, kMsgConnectionVerified,
                                            kMsgTableEnded,         kMsgSectionSucceeded};

}  // namespace

TEST(ApplyFallback, WritesTheStatusBackAndUndoesTheMigration) {
    Instance inst;
    migrated(inst);
    RunResult r = inst.rzvmig(subscriber_fallback_args());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(messages_from_section(r), kFallbackSection) << r.out;
    for (const char* line :
         {"\nFALLBACK_REF_CNTL_TBL", "\n  3 rows were successfully fetched.\n",
          "\n  0 rows in SUBS1.QMXSNAP_REF_CNTL were succesfully updated.",
          "\nNo current subscription was read for copy table ITEMS_CP; its V1 row is left as it "
          "is.",
          "\n  2 rows in SUBS1.QMXSNAP_REF_CNTL were succesfully updated.", "\nUPDATE_PRUNCNTL_TBL",
          "\n 3 pruning control rows were updated at SRV1.",
          "\n 1 pruning control rows were updated at DATASERVER2.",
          " DELETE FROM RZV.QMXSNAP_SUBS_MEMBR WHERE APPLY_QUAL = 'AQNEW'.",
          " CREATE TABLE SUBS1.QMXSNAP_ROUTING(CNTL_SERVER CHAR(18) NOT NULL, TRY_CONNECT_TIME "
          "TIMESTAMP)."})
        EXPECT_TRUE(has(r.trace, line)) << line;
    EXPECT_TRUE(has(r.summary(), "FALLBACK  -               Success  ")) << r.summary();

    Instance expected;
    expected_after_fallback(expected);
    EXPECT_EQ(dump_servers(inst, kSubscriberServers), dump_servers(expected, kSubscriberServers));
}

// Every target with COPY_STRUCTURE 3 is examined: a copy server without RZV.QMXSNAP_REGISTER
// is passed over and the walk goes on to the next, whose registered target is named.
TEST(ApplyFallback, EveryRegisteredTargetIsNamedAndTheFallbackGoesOn) {
    Instance inst;
    standard_subscriber_setup(inst);
    inst.sql("MIG", "UPDATE RZV.GLOBAL_REF_CNTL SET COPY_STRUCTURE = 3 WHERE COPY_TABLE = "
                    "'ITEMS_CP'");
    ASSERT_TRUE(has(inst.rzvmig(subscriber_migrate_args()).out, "RZV2715I"));
    inst.sql("COPY1", "DROP TABLE RZV.QMXSNAP_REGISTER");
    inst.ddl("COPY2", "capture.sql");
    inst.sql("COPY2", insert_register("SALES", "ITEMS_CP") + insert_register("SALES", "OTHER"));

    RunResult r = inst.rzvmig(subscriber_fallback_args());
    EXPECT_EQ(messages_from_section(r),
              (std::vector<int>{kMsgSectionStarts, kMsgTableBegins, kMsgConnectionVerified,
                                kMsgObjectIsTable,
                                kMsgConnectionVerified,  // COPY1 (ORDERS3_CP): no registrations
                                kMsgConnectionVerified, kMsgObjectIsTable, kMsgTargetIsSource,
                                kMsgServerNeedsOwnRun,  // COPY2 (ITEMS_CP): registered there
                                kMsgConnectionVerified, kMsgConnectionVerified,
                                kMsgConnectionVerified, kMsgConnectionVerified,
                                kMsgConnectionVerified, kMsgConnectionVerified,
                                kMsgConnectionVerified, kMsgTableEnded, kMsgSectionSucceeded}))
        << r.out;
    EXPECT_TRUE(has(r.out, "RZV2766W: A target table at server COPY2 ")) << r.out;
    EXPECT_TRUE(has(r.out, "rzvmig FALLBACK D=MIG S=COPY2 V=1")) << r.out;
}

// Each refusal comes before anything is written: every server is left as it was, and the
// data-server section, when asked for, is not run.
TEST(ApplyFallback, RefusalsLeaveEveryServerUnchanged) {
    struct Case {
        std::string name;
        bool migrate_first;
        std::function<void(const Instance&)> change;
        std::vector<int> messages;  // of the sections
        std::vector<std::string> in_output;
    };
    const std::vector<Case> cases = {
        // The routing table is in place without a backup: the data server is named with the
        // command line that falls it back on its own.
        {"nothing was migrated: no set of the apply qualifier",
         false,
         nullptr,
         {kMsgSectionStarts, kMsgTableBegins, kMsgConnectionVerified, kMsgObjectIsTable,
          kMsgConnectionVerified, kMsgNoSubscriptionSets, kMsgNothingToFallBack, kMsgSectionFailed},
         {"RZV2771E: The control server has no subscription sets of subscriber SUBS1 ",
          "rzvmig FALLBACK D=MIG S=SRV2 V=1"}},
        // The members are still there: this is no FALLBACK that stopped while it dropped the
        // subscription tables.
        {"the set table is missing",
         true,
         [](const Instance& i) { i.sql("CNTL", "DROP TABLE RZV.QMXSNAP_SUBS_SET"); },
         {kMsgSectionStarts, kMsgTableBegins, kMsgConnectionVerified, kMsgConnectionVerified,
          kMsgTableMissing, kMsgSectionFailed},
         {"RZV2726E: Table RZV.QMXSNAP_SUBS_SET "}},
        {"the routing backup is empty",
         true,
         [](const Instance& i) { i.sql("ROUTE", "DELETE FROM SUBS1.QMXSNAP_ROUTING1"); },
         {kMsgSectionStarts, kMsgTableBegins, kMsgConnectionVerified, kMsgObjectIsTable,
          kMsgConnectionVerified, kMsgObjectIsTable, kMsgConnectionVerified, kMsgRoutingBackupEmpty,
          kMsgSectionFailed},
         {"RZV2750E: The routing-table backup QMXSNAP_ROUTING1 of subscriber SUBS1 "}},
        {"the routing backup is missing",
         true,
         [](const Instance& i) { i.sql("ROUTE", "DROP TABLE SUBS1.QMXSNAP_ROUTING1"); },
         {kMsgSectionStarts, kMsgTableBegins, kMsgConnectionVerified, kMsgObjectIsTable,
          kMsgConnectionVerified, kMsgObjectIsTable, kMsgConnectionVerified, kMsgTableMissing,
          kMsgSectionFailed},
         {"\n The routing table could not be successfully accessed. One possible cause is that "
          "you provided the wrong routing server name as input."}},
    };
    std::vector<std::string> args = subscriber_fallback_args();
    args.push_back("S=SRV2");  // the data server of the migration data's one registration
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Instance inst;
        if (c.migrate_first)
            migrated(inst);
        else
            standard_subscriber_setup(inst);
        if (c.change) c.change(inst);
        const std::string before = dump_servers(inst, kSubscriberServers);
        RunResult r = inst.rzvmig(args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(messages_from_section(r), c.messages) << r.out;
        for (const auto& t : c.in_output) EXPECT_TRUE(has(r.out + r.trace, t)) << t;
        EXPECT_TRUE(has(r.summary(), "FALLBACK  Pending         Failure  ")) << r.summary();
        EXPECT_FALSE(has(r.trace, "FALLBACK_PRUNCNTL_TBL"));
        EXPECT_EQ(dump_servers(inst, kSubscriberServers), before);
    }
}

TEST(ApplyFallback, ASecondFallbackIsToldTheFirstCompletedAndChangesNothing) {
    Instance inst;
    migrated(inst);
    ASSERT_EQ(messages_from_section(inst.rzvmig(subscriber_fallback_args())), kFallbackSection);
    const std::string before = dump_servers(inst, kSubscriberServers);
    RunResult r = inst.rzvmig(subscriber_fallback_args());
    EXPECT_EQ(r.exit_code, 0) << r.out;  // a side completed earlier is a success
    EXPECT_EQ(messages_from_section(r),
              (std::vector<int>{kMsgSectionStarts, kMsgTableBegins, kMsgConnectionVerified,
                                kMsgConnectionVerified, kMsgSideCompletedEarlier,
                                kMsgSectionSucceeded}))
        << r.out;
    EXPECT_TRUE(has(r.out, "RZV2720I: FALLBACK for the subscriber SUBS1 was completed by an "
                           "earlier run"))
        << r.out;
    EXPECT_TRUE(has(r.summary(), "FALLBACK  -               Success  ")) << r.summary();
    EXPECT_EQ(dump_servers(inst, kSubscriberServers), before);
}

// A routing table that exists already is left alone, and so is its backup.
TEST(ApplyFallback, AnExistingRoutingTableKeepsTheBackup) {
    Instance inst;
    migrated(inst);
    inst.sql("ROUTE", "CREATE TABLE SUBS1.QMXSNAP_ROUTING (CNTL_SERVER CHAR(18) NOT NULL, "
                      "TRY_CONNECT_TIME TIMESTAMP);\n"
                      "INSERT INTO SUBS1.QMXSNAP_ROUTING (CNTL_SERVER) VALUES ('CNTL7');\n");
    RunResult r = inst.rzvmig(subscriber_fallback_args());
    std::vector<int> tail = {kMsgConnectionVerified, kMsgObjectIsTable, kMsgTableEnded,
                             kMsgSectionSucceeded};
    std::vector<int> m = messages_from_section(r);
    ASSERT_GE(m.size(), tail.size());
    EXPECT_EQ(std::vector<int>(m.end() - 4, m.end()), tail) << r.out;
    EXPECT_EQ(inst.query("ROUTE", "SELECT CNTL_SERVER FROM SUBS1.QMXSNAP_ROUTING"),
              (Rows{{"CNTL7"}}));
    EXPECT_EQ(inst.query("ROUTE", "SELECT COUNT(*) FROM SUBS1.QMXSNAP_ROUTING1"), (Rows{{"2"}}));
}

// The sets of another apply qualifier keep the subscription tables; only the run's apply
// qualifier's rows go.
TEST(ApplyFallback, AnotherApplyQualifiersSetsKeepTheTables) {
    Instance inst;
    migrated(inst);
    inst.sql("CNTL",
             "INSERT INTO RZV.QMXSNAP_SUBS_SET (APPLY_QUAL, SET_NAME, WHOS_ON_FIRST, ACTIVATE, "
             "SOURCE_SERVER, TARGET_SERVER, STATUS, LASTRUN, REFRESH_TIMING, AUX_STMTS, "
             "ARCH_LEVEL) VALUES ('OTHERQ', 'SET1', 'S', 1, 'SRV9', 'COPY9', 0, "
             "'2001-07-01-12.00.00.000000', 'R', 0, '0201');\n"
             "INSERT INTO RZV.QMXSNAP_SUBS_MEMBR SELECT 'OTHERQ', SET_NAME, WHOS_ON_FIRST, "
             "SOURCE_OWNER, SOURCE_TABLE, SOURCE_VIEW_QUAL, TARGET_OWNER, TARGET_TABLE, "
             "TARGET_CONDENSED, TARGET_COMPLETE, TARGET_STRUCTURE, PREDICATES FROM "
             "RZV.QMXSNAP_SUBS_MEMBR WHERE SET_NAME = 'SET1';\n");
    RunResult r = inst.rzvmig(subscriber_fallback_args());
    EXPECT_EQ(messages_from_section(r), kFallbackSection) << r.out;
    EXPECT_FALSE(has(r.trace, "DROP TABLE RZV.QMXSNAP_SUBS"));
    EXPECT_EQ(inst.query("CNTL", "SELECT APPLY_QUAL, SET_NAME FROM RZV.QMXSNAP_SUBS_SET"),
              (Rows{{"OTHERQ", "SET1"}}));
    EXPECT_EQ(inst.query("CNTL", "SELECT DISTINCT APPLY_QUAL FROM RZV.QMXSNAP_SUBS_MEMBR"),
              (Rows{{"OTHERQ"}}));
    for (const char* t : {"RZV.QMXSNAP_SUBS_STMTS", "RZV.QMXSNAP_SUBS_COLS"})
        EXPECT_EQ(inst.query("CNTL", std::string("SELECT COUNT(*) FROM ") + t), (Rows{{"0"}})) << t;
    EXPECT_EQ(inst.object_type("CNTL", "RZV", "QMXSNAP_SUBS_EVENT"), "T");
}

// A failure half way: what the steps before it committed stays, the failing server's open work
// is rolled back, and a later FALLBACK completes where it still finds the subscriptions.
TEST(ApplyFallback, AFailureHalfWayAndWhatALaterFallbackDoes) {
    Instance clean;
    migrated(clean);
    ASSERT_EQ(messages_from_section(clean.rzvmig(subscriber_fallback_args())), kFallbackSection);
    const std::string done = dump_servers(clean, kSubscriberServers);

    struct Case {
        std::string name;
        std::string fault;
        std::vector<int> tail;  // the last messages of the failed run
        std::function<void(const Instance&)> check;
        std::vector<int> later;  // the section of the later FALLBACK
        bool later_completes;
    };
    const std::vector<Case> cases = {
        {"the hand-back at the second source server cannot connect",
         "connect~CONNECT TO SRV2 =08001",
         {kMsgConnectionFailed, kMsgConnectionFailed, kMsgSectionFailed},
         [](const Instance& i) {
             // The status written back and SRV1's pruning control are committed.
             EXPECT_EQ(i.query("CNTL2", "SELECT STATUS FROM SUBS1.QMXSNAP_REF_CNTL WHERE "
                                        "COPY_TABLE = 'ORDERS_CP'"),
                       (Rows{{"7"}}));
             EXPECT_EQ(i.query("SRV1", "SELECT COUNT(*) FROM RZV.QMXSNAP_PRUNCNTL WHERE "
                                       "CNTL_SERVER = 'CNTL'"),
                       (Rows{{"0"}}));
             EXPECT_EQ(i.query("SRV2", "SELECT SET_NAME FROM RZV.QMXSNAP_PRUNCNTL"),
                       (Rows{{"SET2"}}));
             EXPECT_EQ(i.query("CNTL", "SELECT COUNT(*) FROM RZV.QMXSNAP_SUBS_SET"), (Rows{{"3"}}));
         },
         kFallbackSection,
         true},
        {"the delete of the sets fails",
         "immediate~DELETE FROM RZV.QMXSNAP_SUBS_SET=58004",
         {kMsgConnectionVerified, kMsgExecuteFailed, kMsgSectionFailed},
         [](const Instance& i) {
             // The members' and mappings' deletes are rolled back with it.
             EXPECT_EQ(i.query("CNTL", "SELECT COUNT(*) FROM RZV.QMXSNAP_SUBS_MEMBR"),
                       (Rows{{"4"}}));
             EXPECT_EQ(i.query("CNTL", "SELECT COUNT(*) FROM RZV.QMXSNAP_SUBS_COLS"),
                       (Rows{{"5"}}));
             EXPECT_EQ(i.query("SRV2", "SELECT SET_NAME FROM RZV.QMXSNAP_PRUNCNTL"), (Rows{{"?"}}));
             EXPECT_EQ(i.object_type("ROUTE", "SUBS1", "QMXSNAP_ROUTING"), "");
         },
         kFallbackSection,
         true},
        {"the drop of the third subscription table fails",
         "immediate~DROP TABLE RZV.QMXSNAP_SUBS_COLS=58004",
         {kMsgConnectionVerified, kMsgExecuteFailed, kMsgSectionFailed},
         [](const Instance& i) {
             // The deletes and the first two drops are committed.
             EXPECT_EQ(i.object_type("CNTL", "RZV", "QMXSNAP_SUBS_SET"), "");
             EXPECT_EQ(i.object_type("CNTL", "RZV", "QMXSNAP_SUBS_MEMBR"), "");
             EXPECT_EQ(i.query("CNTL", "SELECT COUNT(*) FROM RZV.QMXSNAP_SUBS_COLS"),
                       (Rows{{"0"}}));
             EXPECT_EQ(i.object_type("ROUTE", "SUBS1", "QMXSNAP_ROUTING1"), "T");
         },
         kFinishingSection,
         true},
        // The sets are gone and the routing table is not back: the side has failed, and the
        // same FALLBACK again restores the routing table from the backup it kept.
        {"the copy of the routing table fails",
         "immediate~INSERT INTO SUBS1.QMXSNAP_ROUTING =58004",
         {kMsgConnectionVerified, kMsgExecuteFailed, kMsgSectionFailed},
         [](const Instance& i) {
             // The creation is rolled back with the copy; the backup stays.
             EXPECT_EQ(i.object_type("ROUTE", "SUBS1", "QMXSNAP_ROUTING"), "");
             EXPECT_EQ(i.query("ROUTE", "SELECT COUNT(*) FROM SUBS1.QMXSNAP_ROUTING1"),
                       (Rows{{"2"}}));
             EXPECT_EQ(i.object_type("CNTL", "RZV", "QMXSNAP_SUBS_SET"), "");
         },
         kFinishingSection,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Instance inst;
        migrated(inst);
        RunResult r = inst.rzvmig(subscriber_fallback_args(), {{"ZBK_FAULTS", c.fault}});
        EXPECT_TRUE(has(r.err, "zbk: fault injected:")) << r.err;
        std::vector<int> m = messages_from_section(r);
        ASSERT_GE(m.size(), c.tail.size()) << r.out;
        EXPECT_EQ(std::vector<int>(m.end() - static_cast<long>(c.tail.size()), m.end()), c.tail)
            << r.out;
        c.check(inst);

        RunResult again = inst.rzvmig(subscriber_fallback_args());
        EXPECT_EQ(messages_from_section(again), c.later) << again.out;
        if (c.later_completes) {
            EXPECT_EQ(dump_servers(inst, kSubscriberServers), done);
        }
    }
}

// The apply qualifier goes into the deletes as a string literal: an apostrophe in it is
// doubled, and the deletes still find the qualifier's rows.
TEST(ApplyFallback, AnApplyQualifierWithAnApostropheIsDeletedAsALiteral) {
    Instance inst;
    standard_subscriber_setup(inst);
    inst.sql("MIG", "UPDATE RZV.GLOBAL_REF_CNTL SET NEW_APPLY_QUAL = 'AQ''X'");
    ASSERT_TRUE(has(inst.rzvmig(subscriber_migrate_args()).out, "RZV2715I"));
    ASSERT_EQ(inst.query("CNTL", "SELECT DISTINCT APPLY_QUAL FROM RZV.QMXSNAP_SUBS_SET"),
              (Rows{{"AQ'X"}}));
    RunResult r = inst.rzvmig(subscriber_fallback_args());
    EXPECT_EQ(messages_from_section(r), kFallbackSection) << r.out;
    EXPECT_TRUE(has(r.trace, " DELETE FROM RZV.QMXSNAP_SUBS_SET WHERE APPLY_QUAL = 'AQ''X'."));
    EXPECT_EQ(inst.object_type("CNTL", "RZV", "QMXSNAP_SUBS_SET"), "");
}

TEST(ApplyFallback, AStatementRowOfTheSameCopyTableKeepsItsValues) {
    Instance inst;
    migrated(inst);
    // A version-1 statement row that shares every name of the member ORDERS_CP at CNTL2 but
    // has its own statement number.
    V1Sub stmt;
    stmt.copy_table = "ORDERS_CP";
    stmt.stmt_number = 9;
    stmt.runmode = "EI";
    stmt.status = 3;
    stmt.last_diff_sequence = "X'000000000000000000E9'";
    stmt.lastrun = "2001-06-01-00.00.00.000000";
    inst.sql("CNTL2", insert_v1_sub(stmt), "SUBS1");
    const char* const sel =
        "SELECT STATUS, LAST_DIFF_SEQUENCE, LASTRUN FROM SUBS1.QMXSNAP_REF_CNTL WHERE COPY_TABLE "
        "= 'ORDERS_CP' ORDER BY STMT_NUMBER";
    RunResult r = inst.rzvmig(subscriber_fallback_args());
    EXPECT_EQ(messages_from_section(r), kFallbackSection) << r.out;
    EXPECT_EQ(inst.query("CNTL2", sel),
              (Rows{{"7", "X'000000000000000000C1'", "2002-03-01-10.00.00.000000"},
                    {"3", "X'000000000000000000E9'", "2001-06-01-00.00.00.000000"}}));
}
