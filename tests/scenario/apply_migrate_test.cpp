// MIGRATE of a subscriber: whole runs of the control-server migration over the standard
// subscriber setup (two version-1 control servers, two data servers, copy servers), its
// refusals, the setup on one server, and a failure half way with the run that recovers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "apply_fixtures.h"
#include "capture_fixtures.h"
#include "fixtures.h"
#include "harness.h"

using namespace scenario;

namespace {

// The messages of the subscriber section, from its start (714) on.
std::vector<int> section_messages(const RunResult& r) {
    std::vector<int> all = r.messages();
    auto start = std::find(all.begin(), all.end(), kMsgSectionStarts);
    return std::vector<int>(start, all.end());
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
}

const char* const kCurrent = "<current timestamp>";

// LASTRUN of a set row that had no version-1 row is the time of the run: a timestamp of this
// year, not the version-1 one. It is replaced by a marker so that rows compare exactly.
Rows with_current_lastrun(Rows rows) {
    for (auto& r : rows) {
        if (r.size() > 7 && r[7].size() == 26 && r[7].rfind("2001-", 0) != 0) r[7] = kCurrent;
    }
    return rows;
}

const Rows kSets = {
    {"AQNEW", "SET1", "S", "1", "SRV1", "COPY1", "2", "2001-07-01-12.30.00.000000", "R", "20",
     "\\N", "2001-07-01-12.00.00.000000", "X'0000000000000000A002'", "2001-07-01-12.00.00.000000",
     "\\N", "2", "0201", "SRV1", "COPY1"},
    {"AQNEW", "SET2", "S", "1", "DATASERVER2", "COPY1", "3", "2001-07-01-12.30.00.000000", "B",
     "20", "EV3", "2001-07-01-12.00.00.000000", "X'0000000000000000A003'",
     "2001-07-01-12.00.00.000000", "\\N", "0", "0201", "SRV2", "COPY1"},
    {"AQNEW", "SET3", "S", "0", "SRV1", "COPY3", "5", kCurrent, "R", "20", "\\N", "\\N", "\\N",
     "\\N", "\\N", "0", "0201", "SRV1", "\\N"},
};

const Rows kMembers = {
    {"AQNEW", "SET1", "S", "SALES", "ITEMS", "0", "SALES", "ITEMS_CP", "Y", "N", "1", "QTY > 0"},
    {"AQNEW", "SET1", "S", "SALES", "ORDERS", "0", "SALES", "ORDERS_CP", "Y", "Y", "1", "\\N"},
    {"AQNEW", "SET2", "S", "SALESV", "ORDERS_V", "2", "SALES", "ORDERS3_CP", "N", "Y", "3",
     "REGION = 'N'"},
    {"AQNEW", "SET3", "S", "SALES", "PARTS", "0", "SALES", "PARTS_CP", "Y", "Y", "1", "\\N"},
};

const Rows kStmts = {
    {"AQNEW", "SET1", "S", "A", "3", "E", "CALL SALES.AFTER1", "\\N"},
    {"AQNEW", "SETA", "S", "A", "2", "E", "UPDATE SALES.STAGE SET N = 0",
     "01000,01001,01002,01003,01004,01005,01006,01007,01"},
    {"AQNEW", "SETA", "S", "B", "1", "E", "DELETE FROM SALES.STAGE", "02000,23505"},
};

const Rows kCols = {
    {"AQNEW", "SET1", "S", "SALES", "ITEMS_CP", "R", "ITEM_ID", "Y", "1", "ITEM_ID"},
    {"AQNEW", "SET1", "S", "SALES", "ORDERS_CP", "R", "AMOUNT", "N", "2", "AMOUNT * 100"},
    {"AQNEW", "SET1", "S", "SALES", "ORDERS_CP", "R", "ORDER_ID", "Y", "1", "ORDER_ID"},
    {"AQNEW", "SET2", "S", "SALES", "ORDERS3_CP", "R", "REGION", "N", "1", "SUBSTR(REGION, 1, 1)"},
    {"AQNEW", "SETA", "S", "SALES", "STMT_T", "R", "STAGE_N", "N", "1", "N"},
};

const char* const kSeq = "2001-07-01-12.00.00.000000|X'000000000000000000A1'";

// Pruning control afterwards (TARGET_SERVER, TARGET_OWNER, TARGET_TABLE, SYNCHTIME|SYNCHPOINT,
// SOURCE_OWNER, SOURCE_TABLE, SOURCE_VIEW_QUAL, APPLY_QUAL, SET_NAME, CNTL_SERVER,
// TARGET_STRUCTURE, CNTL_ALIAS): the omitted subscription's row is gone, the others point at
// their sets at CNTL, the would-be duplicate and the other control server's row are as they
// were.
const std::vector<std::string> kPruneSrv1 = {
    std::string("COPY1|SALES|ORDERS_CP|") + kSeq + "|SALES|ORDERS|0|AQNEW|SET1|CNTL|1|CNTL",
    std::string("COPY1|SALES|OTHER_CP|") + kSeq + "|SALES|ORDERS|0|?|?|CNTL9|1|\\N",
    std::string("COPY1|SALES|SKIP32_CP|") + kSeq + "|SALES|SKIP32|0|AQNEW|SET4|CNTL|1|CNTL",
    std::string("COPY2|SALES|ITEMS_CP|") + kSeq + "|SALES|ITEMS|0|AQNEW|SET1|CNTL|1|CNTL",
    std::string("COPY3|SALES|PARTS_CP|") + kSeq + "|SALES|PARTS|0|?|?|CNTL2|1|\\N",
    std::string("COPY3|SALES|PARTS_CP|") + kSeq + "|SALES|PARTS|0|AQNEW|SET3|CNTLX|1|CNTLX",
};
const std::vector<std::string> kPruneSrv2 = {
    std::string("COPY1|SALES|ORDERS3_CP|") + kSeq + "|SALESV|ORDERS_V|2|AQNEW|SET2|CNTL|1|CNTL",
};

std::vector<std::string> prune_rows(const Instance& inst, const std::string& server) {
    std::vector<std::string> out;
    for (const auto& r : inst.query(server, "SELECT * FROM RZV.QMXSNAP_PRUNCNTL ORDER BY "
                                            "TARGET_SERVER, TARGET_TABLE, CNTL_SERVER")) {
        std::string line;
        for (size_t i = 0; i < r.size(); ++i) line += (i ? "|" : "") + r[i];
        out.push_back(line);
    }
    return out;
}

void expect_migrated(const Instance& inst) {
    EXPECT_EQ(with_current_lastrun(table_rows(inst, "CNTL", "RZV.QMXSNAP_SUBS_SET", "SET_NAME")),
              kSets);
    EXPECT_EQ(table_rows(inst, "CNTL", "RZV.QMXSNAP_SUBS_MEMBR", "SET_NAME, SOURCE_TABLE"),
              kMembers);
    EXPECT_EQ(table_rows(inst, "CNTL", "RZV.QMXSNAP_SUBS_STMTS", "SET_NAME, BEFORE_OR_AFTER"),
              kStmts);
    EXPECT_EQ(table_rows(inst, "CNTL", "RZV.QMXSNAP_SUBS_COLS",
                         "SET_NAME, TARGET_TABLE, TARGET_NAME"),
              kCols);
    EXPECT_EQ(prune_rows(inst, "SRV1"), kPruneSrv1);
    EXPECT_EQ(prune_rows(inst, "SRV2"), kPruneSrv2);
    EXPECT_EQ(inst.object_type("ROUTE", "SUBS1", "QMXSNAP_ROUTING"), "");
    EXPECT_EQ(inst.query("ROUTE", "SELECT * FROM SUBS1.QMXSNAP_ROUTING1 ORDER BY 1"),
              (Rows{{"CNTL1", "2001-06-30-08.00.00.000000"},
                    {"CNTL2", "2001-06-30-08.00.00.000000"}}));
}

}  // namespace

TEST(ApplyMigrate, MigratesEveryControlServerOfTheSubscriber) {
    Instance inst;
    standard_subscriber_setup(inst);
    RunResult r = inst.rzvmig(subscriber_migrate_args());
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(section_messages(r),
              (std::vector<int>{
                  kMsgSectionStarts, kMsgConnectionVerified, kMsgObjectIsTable, kMsgObjectIsTable,
                  kMsgObjectIsTable,
                  // the current tables at CNTL
                  kMsgObjectIsTable, kMsgObjectIsTable, kMsgObjectIsTable, kMsgConnectionVerified,
                  kMsgConnectionVerified,  // routing table; migration data
                  kMsgConnectionVerified, kMsgConnectionVerified, kMsgConnectionVerified,
                  // CNTL1 (no data server), CNTL2: SRV1, SRV2
                  kMsgObjectIsTable, kMsgConnectionVerified, kMsgObjectIsTable, kMsgTableBegins,
                  kMsgConnectionVerified, kMsgCheckingCopyServers,
                  kMsgNoCopyServerToCheck,  // CNTL1: no copy server to check
                  kMsgConnectionVerified, kMsgConnectionVerified, kMsgConnectionVerified,
                  kMsgTableEnded,  // status at CNTL1, inserts, SRV1
                  // column mappings of CNTL1
                  kMsgConnectionVerified, kMsgTableBegins, kMsgConnectionVerified, kMsgTableEnded,
                  kMsgTableBegins, kMsgConnectionVerified, kMsgCheckingCopyServers,
                  // CNTL2: COPY1 has its registrations
                  kMsgConnectionVerified, kMsgObjectIsTable, kMsgCopyServersReady,
                  kMsgConnectionVerified, kMsgConnectionVerified, kMsgConnectionVerified,
                  // status, inserts, SRV1 (a duplicate), SRV2
                  kMsgPruneRowDuplicate, kMsgConnectionVerified, kMsgTableEnded,
                  // column mappings of CNTL2
                  kMsgConnectionVerified, kMsgTableBegins, kMsgConnectionVerified, kMsgTableEnded,
                  kMsgConnectionVerified, kMsgSectionSucceeded}))  // the routing table retired
        << r.out;
    EXPECT_NE(r.out.find("data server DATASERV"), std::string::npos) << "reached by its alias";
    for (const char* line :
         {"\n  0 rows were inserted into RZV.QMXSNAP_SUBS_SET.",
          "\n  2 rows were inserted into RZV.QMXSNAP_SUBS_STMTS.",
          "\n  3 rows were inserted into RZV.QMXSNAP_SUBS_SET.",
          "\n  4 rows were inserted into RZV.QMXSNAP_SUBS_MEMBR.",
          "\n  1 rows were inserted into RZV.QMXSNAP_SUBS_STMTS.",
          "\n subscriber is SUBS1, and apply qualifier is AQNEW.",
          "\n 1 pruning control rows were deleted at SRV1.",
          "\n 3 pruning control rows were updated at SRV1.",
          "\n 1 pruning control rows were deleted at DATASERVER2.",
          "\n 1 pruning control rows were updated at DATASERVER2.",
          "\n  4 rows were inserted into RZV.QMXSNAP_SUBS_COLS.",
          "\n  prepare_string is  SELECT DISTINCT CNTL_SERVER FROM SUBS1.QMXSNAP_ROUTING."})
        EXPECT_TRUE(has(r.trace, line)) << line;
    EXPECT_EQ(r.summary().substr(24 + 10, 16 + 19),
              std::string("-               Success            "));
    expect_migrated(inst);
}

// Each refusal comes before anything is written: every server is left as it was.
TEST(ApplyMigrate, RefusalsLeaveEveryServerUnchanged) {
    struct Case {
        std::string name;
        std::function<void(const Instance&)> change;
        std::vector<int> messages;           // of the section
        std::vector<std::string> in_output;  // texts of the console or the trace
        std::vector<std::string> not_in_trace;
    };
    const std::vector<int> current = {kMsgSectionStarts, kMsgConnectionVerified, kMsgObjectIsTable,
                                      kMsgObjectIsTable, kMsgObjectIsTable,      kMsgObjectIsTable,
                                      kMsgObjectIsTable, kMsgObjectIsTable};
    auto then = [&](std::vector<int> tail) {
        std::vector<int> all = current;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    const std::vector<Case> cases = {
        {"a current table is missing",
         [](const Instance& i) { i.sql("CNTL", "DROP TABLE RZV.QMXSNAP_SUBS_EVENT"); },
         {kMsgSectionStarts, kMsgConnectionVerified, kMsgObjectIsTable, kMsgObjectIsTable,
          kMsgObjectIsTable, kMsgTableMissing, kMsgSectionFailed},
         {"RZV2726E: Table RZV.QMXSNAP_SUBS_EVENT"},
         {"CONNECT_SERVER_1: ROUTE", "QMXSNAP_ROUTING"}},
        {"the routing table is missing",
         [](const Instance& i) { i.sql("ROUTE", "DROP TABLE SUBS1.QMXSNAP_ROUTING"); },
         then({kMsgConnectionVerified, kMsgTableMissing, kMsgSectionFailed}),
         {"\n The routing table could not be successfully accessed. One possible cause is that "
          "you provided the wrong routing server name as input."},
         {}},
        {"the routing table is empty",
         [](const Instance& i) { i.sql("ROUTE", "DELETE FROM SUBS1.QMXSNAP_ROUTING"); },
         then({kMsgConnectionVerified, kMsgSectionFailed}),
         {"\n No control server names found in the routing table..."},
         {}},
        {"a control server without work rows",
         [](const Instance& i) {
             i.sql("ROUTE", "INSERT INTO SUBS1.QMXSNAP_ROUTING (CNTL_SERVER) VALUES ('CNTL3')");
         },
         then({kMsgConnectionVerified, kMsgConnectionVerified, kMsgNoSubscriptionsAtServer,
               kMsgSectionFailed}),
         {"subscriber SUBS1 for the V1 control server CNTL3"},
         {"CONNECT_SERVER_1: CNTL1"}},
        {"a control server named twice in the routing table",
         [](const Instance& i) {
             i.sql("ROUTE", "INSERT INTO SUBS1.QMXSNAP_ROUTING (CNTL_SERVER) VALUES ('CNTL1')");
         },
         then({kMsgConnectionVerified, kMsgFetchFailed, kMsgSectionFailed}),
         {"SQLSTATE 02000"},
         {}},
        {"two data servers without registrations",
         [](const Instance& i) {
             i.sql("SRV1", "DELETE FROM RZV.QMXSNAP_REGISTER");
             i.sql("SRV2", "DROP TABLE RZV.QMXSNAP_REGISTER");
         },
         then({kMsgConnectionVerified, kMsgConnectionVerified, kMsgConnectionVerified,
               kMsgConnectionVerified, kMsgConnectionVerified, kMsgDataServerNotMigrated,
               kMsgObjectIsTable, kMsgConnectionVerified, kMsgTableMissing,
               kMsgDataServerNotMigrated, kMsgObjectIsTable, kMsgSectionFailed}),
         {"RZV2717E: The data server SRV1 ", "RZV2717E: The data server DATASERV "},
         {"MIGRATE_REF_CNTL_TBL"}},
        {"a data server without pruning control",
         [](const Instance& i) { i.sql("SRV2", "DROP TABLE RZV.QMXSNAP_PRUNCNTL"); },
         then({kMsgConnectionVerified, kMsgConnectionVerified, kMsgConnectionVerified,
               kMsgConnectionVerified, kMsgConnectionVerified, kMsgObjectIsTable,
               kMsgConnectionVerified, kMsgTableMissing, kMsgSectionFailed}),
         {"RZV2726E: Table RZV.QMXSNAP_PRUNCNTL"},
         {"MIGRATE_REF_CNTL_TBL"}},
        {"two copy servers without registrations",
         [](const Instance& i) {
             // Only CNTL2 is migrated; both of its copy servers hold registered sources.
             i.sql("ROUTE", "DELETE FROM SUBS1.QMXSNAP_ROUTING WHERE CNTL_SERVER = 'CNTL1'");
             CdRow items;
             items.data_alias = "COPY2";
             items.data_server = "COPY2";
             items.base_table = "ITEMS_CP";
             i.sql("MIG", insert_cd(items));
             i.sql("COPY1", "DROP TABLE RZV.QMXSNAP_REGISTER");
         },
         then({kMsgConnectionVerified, kMsgConnectionVerified, kMsgConnectionVerified,
               // checks of CNTL2
               kMsgConnectionVerified, kMsgObjectIsTable, kMsgConnectionVerified, kMsgObjectIsTable,
               kMsgTableBegins, kMsgConnectionVerified, kMsgCheckingCopyServers,
               kMsgConnectionVerified, kMsgCopyServerNotMigrated, kMsgServerNeedsOwnRun,
               kMsgConnectionVerified, kMsgCopyServerNotMigrated, kMsgServerNeedsOwnRun,
               kMsgSectionFailed}),
         {"RZV2761E: The copy server COPY1 ", "rzvmig MIGRATE D=MIG S=COPY1 V=1",
          "RZV2761E: The copy server COPY2 ", "rzvmig MIGRATE D=MIG S=COPY2 V=1"},
         {"INSERT INTO RZV.QMXSNAP_SUBS"}},
        // Odd migration data stops the first control server before anything is committed;
        // what it inserted is rolled back.
        {"a statement to migrate without a final set",
         [](const Instance& i) {
             i.sql("MIG", "UPDATE RZV.GLOBAL_REF_CNTL SET FINAL_SET_NAME = NULL WHERE "
                          "CNTL_SERVER = 'CNTL1' AND STMT_NUMBER = 1");
         },
         then({kMsgConnectionVerified, kMsgConnectionVerified, kMsgConnectionVerified,
               kMsgConnectionVerified, kMsgConnectionVerified, kMsgObjectIsTable,
               kMsgConnectionVerified, kMsgObjectIsTable, kMsgTableBegins, kMsgConnectionVerified,
               kMsgCheckingCopyServers, kMsgNoCopyServerToCheck, kMsgConnectionVerified,
               kMsgConnectionVerified, kMsgNoFinalSetName, kMsgSectionFailed}),
         {"\nThe final set name is not assigned for copy table STMT_T",
          "RZV2723E: The subscription of subscriber SUBS1 to the copy table SALES.STMT_T has no "
          "FINAL_SET_NAME"},
         {"UPDATE_PRUNCNTL_TBL"}},
        {"a statement without BEFORE_OR_AFTER",
         [](const Instance& i) {
             i.sql("MIG", "UPDATE RZV.GLOBAL_REF_CNTL SET BEFORE_OR_AFTER = NULL WHERE "
                          "CNTL_SERVER = 'CNTL1' AND STMT_NUMBER = 1");
         },
         then({kMsgConnectionVerified, kMsgConnectionVerified, kMsgConnectionVerified,
               kMsgConnectionVerified, kMsgConnectionVerified, kMsgObjectIsTable,
               kMsgConnectionVerified, kMsgObjectIsTable, kMsgTableBegins, kMsgConnectionVerified,
               kMsgCheckingCopyServers, kMsgNoCopyServerToCheck, kMsgConnectionVerified,
               kMsgConnectionVerified, kMsgExecuteFailed, kMsgSectionFailed}),
         {"SQLSTATE 23502"},
         {"UPDATE_PRUNCNTL_TBL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Instance inst;
        standard_subscriber_setup(inst);
        c.change(inst);
        const std::string before = dump_servers(inst, kSubscriberServers);
        RunResult r = inst.rzvmig(subscriber_migrate_args());
        EXPECT_EQ(r.exit_code, 2) << r.out;
        EXPECT_EQ(section_messages(r), c.messages) << r.out;
        for (const auto& t : c.in_output)
            EXPECT_TRUE(has(r.out + r.trace, t)) << t << "\n" << r.out;
        for (const auto& t : c.not_in_trace) EXPECT_FALSE(has(r.trace, t)) << t;
        EXPECT_TRUE(has(r.summary(), "Failure  ")) << r.summary();
        EXPECT_EQ(dump_servers(inst, kSubscriberServers), before);
    }
}

// The routing table retired beside its backup and the subscriptions at the control server: an
// earlier MIGRATE was completed, which the second one says (720) and succeeds, changing nothing.
TEST(ApplyMigrate, ASecondRunFindsTheRoutingTableRetired) {
    Instance inst;
    standard_subscriber_setup(inst);
    ASSERT_EQ(inst.rzvmig(subscriber_migrate_args()).exit_code, 0);
    const std::string before = dump_servers(inst, kSubscriberServers);
    RunResult r = inst.rzvmig(subscriber_migrate_args());
    EXPECT_EQ(section_messages(r),
              (std::vector<int>{kMsgSectionStarts, kMsgConnectionVerified, kMsgObjectIsTable,
                                kMsgObjectIsTable, kMsgObjectIsTable, kMsgObjectIsTable,
                                kMsgObjectIsTable, kMsgObjectIsTable, kMsgConnectionVerified,
                                kMsgConnectionVerified, kMsgConnectionVerified,
                                kMsgSideCompletedEarlier, kMsgSectionSucceeded}));
    EXPECT_EQ(dump_servers(inst, kSubscriberServers), before);
}

// A failure at the second control server leaves the first one migrated and the routing table
// in place; the next run migrates the rest and passes over what is there already.
TEST(ApplyMigrate, AFailureAtTheSecondControlServerKeepsTheFirst) {
    Instance inst;
    standard_subscriber_setup(inst);
    const Rows prune_before_srv1 = inst.query("SRV1", "SELECT * FROM RZV.QMXSNAP_PRUNCNTL");
    // Only the second control server, CNTL2, has member subscriptions.
    RunResult r = inst.rzvmig(subscriber_migrate_args(),
                              {{"ZBK_FAULTS", "execute~QMXSNAP_SUBS_MEMBR=58004"}});
    EXPECT_EQ(r.exit_code, 2) << r.out;
    const std::vector<int> msgs = section_messages(r);
    ASSERT_GE(msgs.size(), 3u);
    EXPECT_EQ(std::vector<int>(msgs.end() - 3, msgs.end()),
              (std::vector<int>{kMsgConnectionVerified, kMsgExecuteFailed, kMsgSectionFailed}));
    EXPECT_EQ(occurrences(r.trace, "\nMIGRATE_REF_COLS_TBL"), 1) << "CNTL1 only";

    EXPECT_EQ(table_rows(inst, "CNTL", "RZV.QMXSNAP_SUBS_STMTS", "SET_NAME, BEFORE_OR_AFTER"),
              (Rows{kStmts[1], kStmts[2]}));
    EXPECT_EQ(table_rows(inst, "CNTL", "RZV.QMXSNAP_SUBS_COLS", "TARGET_NAME"), (Rows{kCols[4]}));
    EXPECT_TRUE(inst.query("CNTL", "SELECT * FROM RZV.QMXSNAP_SUBS_SET").empty());
    EXPECT_TRUE(inst.query("CNTL", "SELECT * FROM RZV.QMXSNAP_SUBS_MEMBR").empty());
    EXPECT_EQ(inst.query("SRV1", "SELECT * FROM RZV.QMXSNAP_PRUNCNTL"), prune_before_srv1);
    EXPECT_EQ(inst.object_type("ROUTE", "SUBS1", "QMXSNAP_ROUTING"), "T");
    EXPECT_EQ(inst.object_type("ROUTE", "SUBS1", "QMXSNAP_ROUTING1"), "");

    RunResult again = inst.rzvmig(subscriber_migrate_args());
    EXPECT_TRUE(has(again.out, "RZV2715I")) << again.out;
    const std::vector<int> m = section_messages(again);
    EXPECT_EQ(std::count(m.begin(), m.end(), kMsgRowExists), 3)
        << "CNTL1's two statements and column";
    expect_migrated(inst);
}

// Every server named is the environment's own: no connect at all, the alias of the control
// server is empty, and the section's work is one unit committed by the COMMIT before the
// routing table is dropped.
TEST(ApplyMigrate, TheWholeSetupOnOneServerRunsOnOneConnection) {
    const std::vector<std::string> args = {"MIGRATE", "D=LOCAL", "C=LOCAL", "T=LOCAL", "U=SUBS1"};
    Instance inst;
    single_server_setup(inst);
    const std::string before = dump_servers(inst, {"LOCAL"});

    // The first COMMIT is the work-list load's; the second is the one of the section.
    RunResult failed = inst.rzvmig(args, {{"ZBK_FAULTS", "commit#2=58004"}});
    EXPECT_TRUE(has(failed.out, "RZV2772E")) << failed.out;
    EXPECT_EQ(dump_servers(inst, {"LOCAL"}), before) << "nothing was committed before";

    RunResult r = inst.rzvmig(args);
    ASSERT_TRUE(has(r.out, "RZV2715I")) << r.out;
    EXPECT_FALSE(has(r.trace, "CONNECT_SERVER_1")) << r.trace;
    EXPECT_EQ(occurrences(r.trace, "\n  .. SQL COMMIT is ok."), 3)
        << "the load, the section, and the drop of the routing table";
    EXPECT_EQ(inst.query("LOCAL", "SELECT SET_NAME, APPLY_QUAL, CNTL_SERVER, CNTL_ALIAS FROM "
                                  "RZV.QMXSNAP_PRUNCNTL WHERE CNTL_ALIAS = ''"),
              (Rows{{"SETL", "SUBS1", "LOCAL", ""}}));
    EXPECT_EQ(inst.query("LOCAL", "SELECT SET_NAME, SOURCE_SERVER, TARGET_SERVER FROM "
                                  "RZV.QMXSNAP_SUBS_SET"),
              (Rows{{"SETL", "LOCAL", "LOCAL"}}));
    EXPECT_EQ(inst.query("LOCAL", "SELECT COUNT(*) FROM RZV.QMXSNAP_SUBS_COLS"), (Rows{{"1"}}));
    EXPECT_EQ(inst.object_type("LOCAL", "SUBS1", "QMXSNAP_ROUTING"), "");
    EXPECT_EQ(inst.object_type("LOCAL", "SUBS1", "QMXSNAP_ROUTING1"), "T");
}

// A data server that fails leaves the subscriber pending: the run exits with 2, and its last
// console line tells both outcomes and the run files.
TEST(ApplyMigrate, AFailedDataServerLeavesTheSubscriberPendingAndExitsWith2) {
    Instance inst;
    both_sides_setup(inst);
    inst.sql("SRV1", "DROP TABLE RZV.QMXSNAP_CRITSEC");

    RunResult r = inst.rzvmig({"MIGRATE", "D=MIG", "S=SRV1", "C=CNTL", "T=ROUTE", "U=SUBS1"});
    EXPECT_EQ(r.exit_code, 2) << r.out;
    const std::vector<int> m = r.messages();
    EXPECT_EQ(std::count(m.begin(), m.end(), kMsgSectionStarts), 1) << r.out;
    EXPECT_EQ(m.back(), kMsgSectionFailed) << r.out;
    std::string last = r.out.substr(r.out.rfind("RZV2"));
    EXPECT_EQ(last.rfind("RZV2708I: MIGRATE has ended. Data server: Failure; subscriber: Pending. "
                         "Report file: MIGRATE_",
                         0),
              0u)
        << last;
    EXPECT_EQ(r.summary().substr(24, 10 + 16 + 19),
              "MIGRATE   Failure         Pending            ");
    // The trace ends with the same line.
    const std::string trace_end = r.trace.substr(r.trace.rfind('\n') + 1);
    EXPECT_NE(trace_end.find("RZV2708I: MIGRATE has ended. Data server: Failure;"),
              std::string::npos)
        << trace_end;
}

// Both sides in one run: the data server's pruning-control rows, written with the placeholders
// by its migration, are pointed at the subscriber's new set by the control-server migration.
TEST(ApplyMigrate, BothSidesInOneRunRepointTheNewPruningControl) {
    Instance inst;
    both_sides_setup(inst);

    RunResult run = inst.rzvmig({"MIGRATE", "D=MIG", "S=SRV1", "C=CNTL", "T=ROUTE", "U=SUBS1"});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    const std::vector<int> m = run.messages();
    EXPECT_EQ(std::count(m.begin(), m.end(), kMsgSectionSucceeded), 2) << run.out;
    EXPECT_EQ(inst.query("SRV1", "SELECT SOURCE_TABLE, TARGET_TABLE, APPLY_QUAL, SET_NAME, "
                                 "CNTL_SERVER, CNTL_ALIAS FROM RZV.QMXSNAP_PRUNCNTL WHERE "
                                 "SOURCE_OWNER = 'SALES' ORDER BY 1, 2"),
              (Rows{{"ITEMS", "ITEMS_CP", "SUBS1", "SET1", "CNTL", "CNTL"},
                    {"ITEMS", "ORDERS_CP", "?", "?", "CNTL1", "\\N"},
                    {"ORDERS", "ITEMS_CP", "?", "?", "CNTL1", "\\N"},
                    {"ORDERS", "ORDERS_CP", "SUBS1", "SET1", "CNTL", "CNTL"},
                    {"STOCK", "STOCK_CP", "?", "?", "CNTL1", "\\N"}}));
    EXPECT_EQ(inst.query("CNTL", "SELECT SET_NAME, STATUS, LASTRUN, AUX_STMTS FROM "
                                 "RZV.QMXSNAP_SUBS_SET"),
              (Rows{{"SET1", "2", "2001-07-01-12.30.00.000000", "1"}}));
    EXPECT_EQ(inst.query("CNTL", "SELECT COUNT(*) FROM RZV.QMXSNAP_SUBS_MEMBR"), (Rows{{"2"}}));
}
