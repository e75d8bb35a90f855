// The round trip on each platform: MIGRATE of a data server and its subscriber, the state
// advanced as the replication product would, FALLBACK of both; every version-1 table is back
// with its rows except exactly the columns FALLBACK carries back.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "apply_fixtures.h"
#include "capture_fixtures.h"
#include "fixtures.h"
#include "harness.h"

using namespace scenario;

namespace {

const std::vector<std::string> kMigrate = {"MIGRATE", "D=MIG",   "S=SRV1",
                                           "C=CNTL",  "T=ROUTE", "U=SUBS1"};
const std::vector<std::string> kFallback = {"FALLBACK", "D=MIG",   "S=SRV1",
                                            "C=CNTL",   "T=ROUTE", "U=SUBS1"};

const char* const kLogmarker = "2001-07-01-12.00.00.000000";
const char* const kLastrun = "2001-07-01-12.30.00.000000";

V1Sub v1_row(const std::string& base, const std::string& copy_server, const std::string& copy,
             int status) {
    V1Sub v;
    v.base_table = base;
    v.copy_server = copy_server;
    v.copy_table = copy;
    v.status = status;
    v.last_diff_sequence = "X'0000000000000000A00" + std::to_string(status) + "'";
    v.logmarker = kLogmarker;
    v.lastrun = kLastrun;
    return v;
}

// The standard capture setup (data server SRV1 with five registrations) and a subscriber SUBS1
// of it, every server but LOCAL of `platform`:
//   CNTL1: SET1 of ORDERS_CP and ITEMS_CP (COPY_STRUCTURE 3, registered as a source at its copy
//          server COPY1), a statement of SET1, one with BEFORE_OR_AFTER "X", and a member with
//          ACTION_ON_SQLSTMT "R" (passed over by MIGRATE, not by the fallback skip rule);
//   CNTL2: SET2 of the source SRC.STOCK_V, an omitted member, one with COPY_STRUCTURE 32, and
//          SET4 of a member without a version-1 row.
// The version-1 pruning control of STOCK and OLDONE belongs to CNTL2.
void round_trip_setup(const Instance& inst, const std::string& platform) {
    standard_capture_setup(inst, platform);
    inst.sql("SRV1", std::string("UPDATE ") + kLongPruneOwner + "." + kLongPruneTable +
                         " SET CNTL_SERVER = 'CNTL2';\n"
                         "UPDATE RZV.PRUNCNTL3 SET CNTL_SERVER = 'CNTL2';\n");
    make_control_server(inst, "CNTL", platform);
    make_routing_server(inst, "ROUTE", "SUBS1", {"CNTL1", "CNTL2"}, platform);
    make_copy_server(inst, "COPY1", true, platform);
    inst.sql("COPY1", insert_register("SALES", "ITEMS_CP"));

    RefRow orders;
    RefRow items = orders;
    items.base_table = "ITEMS";
    items.copy_table = "ITEMS_CP";
    items.copy_structure = 3;
    RefRow stmt = orders;
    stmt.runmode = "EI";
    stmt.copy_table = "STMT_T";
    stmt.stmt_number = 1;
    stmt.before_or_after = "B";
    stmt.sql_stmt = "DELETE FROM SALES.STAGE";
    RefRow stmt_x = stmt;
    stmt_x.stmt_number = 2;
    stmt_x.before_or_after = "X";
    RefRow removed = orders;
    removed.base_table = "NOCD";
    removed.copy_table = "NOCD_CP";
    removed.action_on_sqlstmt = "R";
    RefRow stock = orders;
    stock.cntl_server = "CNTL2";
    stock.cntl_alias = "CNTL2";
    stock.base_table = "STOCK";
    stock.source_owner = "SRC";
    stock.source_table = "STOCK_V";
    stock.source_view_qual = 2;
    stock.copy_server = "COPY2";
    stock.copy_alias = "COPY2";
    stock.copy_table = "STOCK_CP";
    stock.final_set_name = "SET2";
    RefRow old = stock;
    old.base_table = "OLDONE";
    old.source_owner = old.source_table = std::nullopt;
    old.source_view_qual = std::nullopt;
    old.copy_server = "COPY1";
    old.copy_table = "OLD_CP";
    old.omit = "Y";
    old.final_set_name = std::nullopt;
    RefRow agg = old;
    agg.base_table = "ORDERS";
    agg.copy_server = "COPY2";
    agg.copy_table = "ORDERS_AGG";
    agg.copy_structure = 32;
    agg.omit = std::nullopt;
    agg.final_set_name = "SET3";
    RefRow fresh = agg;
    fresh.base_table = "ITEMS";
    fresh.copy_table = "ITEMS2_CP";
    fresh.copy_structure = 1;
    fresh.final_set_name = "SET4";
    std::string mig;
    for (const RefRow* r : {&orders, &items, &stmt, &stmt_x, &removed, &stock, &old, &agg, &fresh})
        mig += insert_ref(*r);
    inst.sql("MIG", mig);

    V1Sub v_stmt = v1_row("ORDERS", "COPY1", "STMT_T", 1);
    v_stmt.runmode = "EI";
    v_stmt.stmt_number = 1;
    V1Sub v_stmt_x = v_stmt;
    v_stmt_x.stmt_number = 2;
    V1Col col;
    make_v1_control_server(inst, "CNTL1", "SUBS1",
                           {v1_row("ORDERS", "COPY1", "ORDERS_CP", 2),
                            v1_row("ITEMS", "COPY1", "ITEMS_CP", 1), v_stmt, v_stmt_x,
                            v1_row("NOCD", "COPY1", "NOCD_CP", 4)},
                           {col}, platform);
    make_v1_control_server(inst, "CNTL2", "SUBS1",
                           {v1_row("STOCK", "COPY2", "STOCK_CP", 3),
                            v1_row("OLDONE", "COPY1", "OLD_CP", 5),
                            v1_row("ORDERS", "COPY2", "ORDERS_AGG", 6)},
                           {}, platform);
}

// What the product does between MIGRATE and FALLBACK: SET1 and SET2 run (SET2's last success
// is unknown), new synchpoints of some registrations, new pruning progress of some targets.
const char* const kAdvanceSets =
    "UPDATE RZV.QMXSNAP_SUBS_SET SET STATUS = 7, LASTRUN = '2002-03-01-10.00.00.000000', "
    "LASTSUCCESS = '2002-03-01-09.59.00.000000', SYNCHPOINT = X'000000000000000000C1' WHERE "
    "SET_NAME = 'SET1';\n"
    "UPDATE RZV.QMXSNAP_SUBS_SET SET STATUS = 0, LASTRUN = '2002-03-02-10.00.00.000000', "
    "LASTSUCCESS = NULL, SYNCHPOINT = X'000000000000000000C2' WHERE SET_NAME = 'SET2';\n";

// Every version-1 table of every server, by server and query.
const std::vector<std::pair<std::string, std::string>> kV1Tables = {
    {"SRV1", "SELECT * FROM RZV.QMXSNAP_CD_CNTL ORDER BY BASE_TABLE"},
    {"SRV1", "SELECT * FROM RZV.PRUNCNTL1 ORDER BY COPY_TABLE"},
    {"SRV1", "SELECT * FROM PRUNEOWNER_EIGHTEE.PRUNECNTL_EIGHTEEN ORDER BY COPY_TABLE"},
    {"SRV1", "SELECT * FROM RZV.PRUNCNTL3"},
    {"SRV1", "SELECT * FROM RZV.EMPTYPC"},
    {"ROUTE", "SELECT * FROM SUBS1.QMXSNAP_ROUTING ORDER BY CNTL_SERVER"},
    {"CNTL1", "SELECT * FROM SUBS1.QMXSNAP_REF_CNTL ORDER BY COPY_TABLE, STMT_NUMBER"},
    {"CNTL1", "SELECT * FROM SUBS1.QMXSNAP_REF_COLS"},
    {"CNTL2", "SELECT * FROM SUBS1.QMXSNAP_REF_CNTL ORDER BY COPY_TABLE, STMT_NUMBER"},
    {"CNTL2", "SELECT * FROM SUBS1.QMXSNAP_REF_COLS"},
};

std::vector<Rows> snapshot(const Instance& inst) {
    std::vector<Rows> out;
    for (const auto& [server, select] : kV1Tables) out.push_back(inst.query(server, select));
    return out;
}

// Replaces the columns `cols` of the rows whose column `key_col` is `key` (every row when key
// is empty) by `values`.
void carry(Rows& rows, const std::string& key, int key_col, const std::vector<int>& cols,
           const std::vector<std::string>& values) {
    for (auto& row : rows)
        if (key.empty() || row[key_col] == key)
            for (size_t i = 0; i < cols.size(); ++i) row[cols[i]] = values[i];
}

// The snapshot taken before MIGRATE with the columns FALLBACK carries back.
std::vector<Rows> expected_after(std::vector<Rows> v1) {
    carry(v1[0], "ORDERS", 1, {8}, {"X'00000000000000000099'"});
    carry(v1[0], "STOCK", 1, {8}, {"X'00000000000000000098'"});
    carry(v1[1], "", 0, {3, 4}, {"2002-01-01-00.00.00.000000", "X'000000000000000000B1'"});
    carry(v1[2], "", 0, {3, 4}, {"2002-01-03-00.00.00.000000", "X'000000000000000000B3'"});
    // STATUS, LAST_DIFF_SEQUENCE, QMXSNAP_LOGMARKER, LASTRUN of the members found in their sets.
    const std::vector<int> status_cols = {9, 17, 18, 19};
    const std::vector<std::string> set1 = {"7", "X'000000000000000000C1'",
                                           "2002-03-01-09.59.00.000000",
                                           "2002-03-01-10.00.00.000000"};
    carry(v1[6], "ORDERS_CP", 5, status_cols, set1);
    carry(v1[6], "ITEMS_CP", 5, status_cols, set1);
    carry(v1[8], "STOCK_CP", 5, status_cols,
          {"0", "X'000000000000000000C2'", "\\N", "2002-03-02-10.00.00.000000"});
    return v1;
}

const std::vector<int> kStartup = {kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionVerified};
// The messages of the two-side FALLBACK from the first section start on.
const std::vector<int> kFallbackSections = {
    kMsgSectionStarts, kMsgTableBegins,         // subscriber SUBS1
    kMsgConnectionVerified, kMsgObjectIsTable,  // CNTL: the set table
    // COPY1: ITEMS_CP is registered there (a warning)
    kMsgConnectionVerified, kMsgObjectIsTable, kMsgTargetIsSource, kMsgServerNeedsOwnRun,
    kMsgConnectionVerified,                          // the routing backup
    kMsgConnectionVerified, kMsgConnectionVerified,  // status written back at CNTL1 and CNTL2
    kMsgConnectionVerified,                          // pruning control handed back at SRV1
    kMsgConnectionVerified,                          // the subscriptions deleted at CNTL
    kMsgConnectionVerified, kMsgTableEnded, kMsgSectionSucceeded,  // the routing table restored
    // data server SRV1: no control server still reads from it
    kMsgSectionStarts, kMsgConnectionVerified, kMsgTableBegins, kMsgObjectIsTable,
    kMsgV1PruneObjectBegins, kMsgV1PruneObjectEnded, kMsgV1PruneObjectBegins, kMsgObjectIsTable,
    kMsgV1PruneObjectEnded, kMsgV1PruneObjectBegins, kMsgV1PruneObjectEnded,
    kMsgV1PruneObjectBegins, kMsgObjectIsTable, kMsgV1PruneObjectEnded, kMsgV1PruneObjectBegins,
    kMsgV1PruneObjectEnded, kMsgTableEnded, kMsgTableBegins, kMsgObjectIsTable, kMsgObjectIsView,
    kMsgTableEnded, kMsgSectionSucceeded};

bool midrange(const std::string& platform) { return platform == "midrange"; }

class RoundTrip : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override { round_trip_setup(inst, GetParam()); }
    std::string type(const std::string& server, const std::string& owner,
                     const std::string& name) const {
        return inst.object_type(server, owner, name);
    }
    Instance inst;
};

}  // namespace

TEST_P(RoundTrip, EveryVersionOneTableIsBackWithTheCarriedValues) {
    const std::vector<Rows> before = snapshot(inst);
    RunResult m = inst.rzvmig(kMigrate);
    ASSERT_EQ(m.messages().back(), kMsgSectionSucceeded) << m.out;
    ASSERT_TRUE(m.summary().find("Success         Success") != std::string::npos) << m.summary();
    const Rows ccpparms = inst.query("SRV1", "SELECT * FROM RZV.QMXSNAP_CCPPARMS");
    inst.sql("CNTL", kAdvanceSets);
    inst.sql("SRV1", kCaptureAdvance);

    RunResult r = inst.rzvmig(kFallback);
    EXPECT_EQ(r.exit_code, 0);
    std::vector<int> all = kStartup;
    all.insert(all.end(), kFallbackSections.begin(), kFallbackSections.end());
    EXPECT_EQ(r.messages(), all) << r.out;
    EXPECT_TRUE(r.trace.find("\nNo current subscription was read for copy table NOCD_CP; its V1 "
                             "row is left as it is.") != std::string::npos);
    EXPECT_TRUE(r.summary().find("FALLBACK  Success         Success  ") != std::string::npos)
        << r.summary();

    const std::vector<Rows> after = snapshot(inst);
    const std::vector<Rows> expected = expected_after(before);
    for (size_t i = 0; i < kV1Tables.size(); ++i)
        EXPECT_EQ(after[i], expected[i]) << kV1Tables[i].first << ": " << kV1Tables[i].second;
    EXPECT_EQ(inst.query("SRV1", "SELECT * FROM RZV.QMXSNAP_CCPPARMS"), ccpparms);

    // What MIGRATE made is gone.
    using object = std::tuple<std::string, std::string, std::string>;
    for (const auto& [server, owner, name] :
         std::vector<object>{{"SRV1", "RZV", "QMXSNAP_CD_CNTL1"},
                             {"SRV1", "RZV", "PRUNCNTL11"},
                             {"SRV1", kLongPruneOwner, "MRUNECNTL_EIGHTEEN"},
                             {"SRV1", "RZV", "PRUNCNTL31"},
                             {"SRV1", "RZV", "EMPTYPC1"},
                             {"ROUTE", "SUBS1", "QMXSNAP_ROUTING1"}})
        EXPECT_EQ(type(server, owner, name), "") << server << " " << owner << "." << name;
    EXPECT_EQ(type("SRV1", "RZV", "QMXSNAP_CD_CNTL"), "T");
    EXPECT_EQ(type("ROUTE", "SUBS1", "QMXSNAP_ROUTING"), "T");

    // The current tables: gone, or on midrange holding only what was not carried back.
    const char* const subs[] = {"QMXSNAP_SUBS_SET", "QMXSNAP_SUBS_MEMBR", "QMXSNAP_SUBS_COLS",
                                "QMXSNAP_SUBS_STMTS", "QMXSNAP_SUBS_EVENT"};
    if (midrange(GetParam())) {
        EXPECT_EQ(inst.query("SRV1", "SELECT SOURCE_OWNER, SOURCE_TABLE, SOURCE_VIEW_QUAL FROM "
                                     "RZV.QMXSNAP_REGISTER"),
                  (Rows{{"SALES", "STOCK", "2"}}));
        EXPECT_EQ(inst.query("SRV1", "SELECT SOURCE_OWNER, SOURCE_TABLE, TARGET_TABLE, "
                                     "CNTL_SERVER FROM RZV.QMXSNAP_PRUNCNTL"),
                  (Rows{{"SALES", "STOCK", "STOCK_CP", "CNTL2"}}));
        for (const char* t : subs)
            EXPECT_EQ(inst.query("CNTL", std::string("SELECT COUNT(*) FROM RZV.") + t),
                      (Rows{{"0"}}))
                << t;
    } else {
        EXPECT_EQ(type("SRV1", "RZV", "QMXSNAP_REGISTER"), "");
        EXPECT_EQ(type("SRV1", "RZV", "QMXSNAP_PRUNCNTL"), "");
        for (const char* t : subs) EXPECT_EQ(type("CNTL", "RZV", t), "") << t;
    }
    EXPECT_EQ(type("CNTL", "RZV", "QMXSNAP_APPLYTRAIL"), "T");

    // A second FALLBACK changes nothing. Where the subscription tables are gone and the routing
    // table is back, the subscriber is told it was completed and the data server runs next.
    // Emptied tables on midrange look as they did before MIGRATE: the subscriber is refused,
    // with the command line that falls the data server back alone, and the data server waits.
    const std::vector<Rows> done = snapshot(inst);
    RunResult again = inst.rzvmig(kFallback);
    std::vector<int> second = kStartup;
    if (midrange(GetParam()))
        second.insert(second.end(),
                      {kMsgSectionStarts, kMsgTableBegins, kMsgConnectionVerified,
                       kMsgObjectIsTable, kMsgConnectionVerified, kMsgNoSubscriptionSets,
                       kMsgNothingToFallBack, kMsgSectionFailed});
    else
        second.insert(second.end(),
                      {kMsgSectionStarts, kMsgTableBegins, kMsgConnectionVerified,
                       kMsgConnectionVerified, kMsgSideCompletedEarlier, kMsgSectionSucceeded});
    std::vector<int> msgs = again.messages();
    EXPECT_EQ(std::vector<int>(msgs.begin(), msgs.begin() + std::min(msgs.size(), second.size())),
              second)
        << again.out;
    if (midrange(GetParam())) {
        EXPECT_EQ(msgs.size(), second.size()) << again.out;
        EXPECT_TRUE(again.summary().find("FALLBACK  Pending         Failure  ") !=
                    std::string::npos)
            << again.summary();
        EXPECT_TRUE(again.out.find("rzvmig FALLBACK D=MIG S=SRV1 V=1") != std::string::npos)
            << again.out;
    } else {
        EXPECT_EQ(again.summary().substr(24 + 10 + 16, 9), "Success  ") << again.summary();
    }
    EXPECT_EQ(snapshot(inst), done);
}

INSTANTIATE_TEST_SUITE_P(Platforms, RoundTrip, testing::Values("host", "midrange", "workstation"));

// The data server alone is refused while the subscriber's migrated sets still read from it;
// FALLBACK of both sides runs the subscriber first, which hands the pruning control back and
// deletes the sets, so the data server then passes.
TEST(RoundTripOrder, TheDataServerFallsBackOnlyAfterItsSubscriber) {
    Instance inst;
    round_trip_setup(inst, "workstation");
    ASSERT_EQ(inst.rzvmig(kMigrate).messages().back(), kMsgSectionSucceeded);
    const std::vector<std::string> servers = {"SRV1", "CNTL", "ROUTE", "CNTL1", "CNTL2"};
    const std::string migrated = dump_servers(inst, servers);

    RunResult alone = inst.rzvmig({"FALLBACK", "D=MIG", "S=SRV1"});
    EXPECT_EQ(alone.messages(),
              (std::vector<int>{kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionVerified,
                                kMsgSectionStarts, kMsgConnectionVerified, kMsgTableBegins,
                                kMsgObjectIsTable, kMsgConnectionVerified, kMsgObjectIsTable,
                                kMsgDataServerStillRead, kMsgSectionFailed}))
        << alone.out;
    EXPECT_EQ(dump_servers(inst, servers), migrated);

    RunResult both = inst.rzvmig(kFallback);
    EXPECT_EQ(both.messages().back(), kMsgSectionSucceeded) << both.out;
    EXPECT_TRUE(both.summary().find("FALLBACK  Success         Success  ") != std::string::npos)
        << both.summary();
}
