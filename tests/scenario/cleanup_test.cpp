// CLEANUP after MIGRATE: the data server and the subscriber on each platform, a second run,
// a drop that fails half way, and the subscriber's routing-backup and control-server cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "capture_fixtures.h"
#include "cleanup_fixtures.h"
#include "harness.h"

using namespace scenario;

namespace {

using Objects = std::set<std::string>;
using Messages = std::vector<int>;

const Messages kStartup = {kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionVerified};

// The data-server section of a CLEANUP right after MIGRATE of the standard capture setup.
const Messages kDataServerCleanup = {
    // RZV.QMXSNAP_CD_CNTL is MIGRATE's view
    kMsgSectionStarts, kMsgConnectionVerified, kMsgObjectIsView, kMsgV1PruneObjectBegins,
    kMsgObjectIsView, kMsgV1PruneObjectEnded, kMsgTableBegins, kMsgObjectIsTable,
    kMsgTableEnded,  // SALES.ORDERS: view RZV.PRUNCNTL1, backup RZV.PRUNCNTL11
    // SALES.ITEMS shares them: already gone, no drops
    kMsgV1PruneObjectBegins, kMsgV1PruneObjectEnded, kMsgTableBegins, kMsgTableEnded,
    kMsgV1PruneObjectBegins, kMsgObjectIsView, kMsgV1PruneObjectEnded, kMsgTableBegins,
    kMsgObjectIsTable, kMsgTableEnded,  // SALES.STOCK: the 18-character name and its "M" backup
    kMsgV1PruneObjectBegins, kMsgObjectIsTable, kMsgV1PruneObjectEnded, kMsgTableBegins,
    kMsgTableEnded,  // SALES.OLDONE, omitted: RZV.PRUNCNTL3 is still the table
    kMsgV1PruneObjectBegins, kMsgObjectIsView, kMsgV1PruneObjectEnded, kMsgTableBegins,
    kMsgObjectIsTable, kMsgTableEnded,                   // SALES.NOCD: RZV.EMPTYPC and RZV.EMPTYPC1
    kMsgV1PruneObjectBegins, kMsgV1PruneObjectEnded,     // RZV.QMXSNAP_CD_CNTL
    kMsgTableBegins, kMsgObjectIsTable, kMsgTableEnded,  // RZV.QMXSNAP_CD_CNTL1
    kMsgTableBegins, kMsgObjectIsTable, kMsgTableEnded,  // RZV.QMXSNAP_AUTH
    kMsgSectionSucceeded};

// What that section removes from SRV1.
const Objects kDataServerDropped = {"RZV.PRUNCNTL1=V",
                                    "RZV.PRUNCNTL11=T",
                                    std::string(kLongPruneOwner) + "." + kLongPruneTable + "=V",
                                    std::string(kLongPruneOwner) + ".MRUNECNTL_EIGHTEEN=T",
                                    "RZV.EMPTYPC=V",
                                    "RZV.EMPTYPC1=T",
                                    "RZV.QMXSNAP_CD_CNTL=V",
                                    "RZV.QMXSNAP_CD_CNTL1=T",
                                    "RZV.QMXSNAP_AUTH=T"};

// The messages of one version-1 control server: connect, then the three tables.
Messages control_server(bool with_trail) {
    if (with_trail)
        return {kMsgConnectionVerified, kMsgObjectIsTable, kMsgTableEnded, kMsgObjectIsTable,
                kMsgTableEnded,         kMsgObjectIsTable, kMsgTableEnded};
    return {kMsgConnectionVerified, kMsgObjectIsTable, kMsgTableEnded,
            kMsgObjectIsTable,      kMsgTableEnded,    kMsgTableEnded};
}

Messages concat(std::initializer_list<Messages> parts) {
    Messages out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Objects minus(const Objects& a, const Objects& b) {
    Objects out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

// The objects of the subscriber among `objects`.
Objects subscriber_objects(const Objects& objects) {
    Objects out;
    const std::string prefix = std::string(kSubscriber) + ".";
    for (const auto& o : objects)
        if (o.rfind(prefix, 0) == 0) out.insert(o);
    return out;
}

std::string status_columns(const RunResult& r) { return r.summary().substr(24, 10 + 16 + 19); }

// The standard capture setup after MIGRATE, and a subscriber after MIGRATE with two version-1
// control servers; the first also holds another subscriber's version-1 tables.
class CleanupAfterMigrate : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        standard_capture_setup(inst, platform());
        migrated_subscriber_setup(inst, platform(), {{"CNTL1"}, {"CNTL2"}});
        inst.ddl("CNTL1", "apply_v1_control.sql", "SUBS2");
        RunResult m = inst.rzvmig({"MIGRATE", "D=MIG", "S=SRV1"});
        ASSERT_EQ(m.exit_code, 0) << m.out;
        ASSERT_EQ(status_columns(m).substr(10, 9), "Success  ") << m.out;
    }
    std::string platform() const { return GetParam(); }
    Objects objects(const std::string& server) const {
        return catalog_objects(inst, server, platform());
    }
    std::map<std::string, Objects> all_objects() const {
        std::map<std::string, Objects> out;
        for (const char* s : {"SRV1", "ROUT", "CNTL1", "CNTL2"}) out[s] = objects(s);
        return out;
    }
    // Rows a CLEANUP must leave alone at the data server.
    Rows kept_rows() const {
        return inst.query("SRV1",
                          "SELECT (SELECT COUNT(*) FROM RZV.QMXSNAP_REGISTER), (SELECT COUNT(*) "
                          "FROM RZV.QMXSNAP_PRUNCNTL), (SELECT COUNT(*) FROM RZV.PRUNCNTL3) FROM "
                          "RZV.QMXSNAP_CCPPARMS");
    }
    Instance inst;
};

}  // namespace

TEST_P(CleanupAfterMigrate, DropsEveryVersion1ObjectAndNothingElse) {
    const auto before = all_objects();
    const Rows rows_before = kept_rows();
    RunResult r = inst.rzvmig(cleanup_args(true, true));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.messages(), concat({kStartup,
                                    kDataServerCleanup,
                                    {kMsgSectionStarts, kMsgConnectionVerified},
                                    control_server(true),
                                    control_server(true),
                                    {kMsgConnectionVerified, kMsgObjectIsTable, kMsgTableEnded,
                                     kMsgSectionSucceeded}}))
        << r.out;
    EXPECT_EQ(status_columns(r), "CLEANUP   Success         Success            ");

    const auto after = all_objects();
    // Every object the data-server cleanup drops was there, and nothing else went.
    EXPECT_EQ(minus(kDataServerDropped, before.at("SRV1")), Objects{});
    EXPECT_EQ(after.at("SRV1"), minus(before.at("SRV1"), kDataServerDropped));
    EXPECT_EQ(inst.object_type("SRV1", "RZV", "PRUNCNTL3"), "T");
    EXPECT_EQ(kept_rows(), rows_before);
    // The subscriber's version-1 tables and its routing backup are gone; another subscriber's
    // tables at the same control server stay.
    for (const char* s : {"ROUT", "CNTL1", "CNTL2"}) {
        SCOPED_TRACE(s);
        EXPECT_FALSE(subscriber_objects(before.at(s)).empty());
        EXPECT_EQ(after.at(s), minus(before.at(s), subscriber_objects(before.at(s))));
    }
    EXPECT_EQ(subscriber_objects(before.at("CNTL1")),
              (Objects{"SUBS1.QMXSNAP_REF_CNTL=T", "SUBS1.QMXSNAP_REF_COLS=T",
                       "SUBS1.QMXSNAP_TRAIL=T"}));
    EXPECT_EQ(inst.object_type("CNTL1", "SUBS2", "QMXSNAP_TRAIL"), "T");

    // Names go into the drops unquoted; the omitted registration's table is never dropped.
    for (const char* stmt :
         {" DROP VIEW RZV.PRUNCNTL1", " DROP TABLE RZV.PRUNCNTL11",
          " DROP TABLE PRUNEOWNER_EIGHTEE.MRUNECNTL_EIGHTEEN", " DROP VIEW RZV.QMXSNAP_CD_CNTL",
          " SELECT DISTINCT CNTL_SERVER FROM SUBS1.QMXSNAP_ROUTING1",
          " DROP TABLE SUBS1.QMXSNAP_ROUTING1"})
        EXPECT_NE(r.trace.find(stmt), std::string::npos) << stmt;
    EXPECT_EQ(r.trace.find("DROP VIEW RZV.PRUNCNTL3"), std::string::npos);
    EXPECT_NE(r.trace.find("\n  cleanup_data_srvr_tbls ends.\n"), std::string::npos);
}

TEST_P(CleanupAfterMigrate, ASecondRunChangesNothingAndTheSubscriberIsToldItWasCompleted) {
    ASSERT_EQ(inst.rzvmig(cleanup_args(true, true)).exit_code, 0);
    const auto before = all_objects();
    RunResult r = inst.rzvmig(cleanup_args(true, true));
    EXPECT_EQ(r.exit_code, 0);
    // The data server finds its CLEANUP done (720) and succeeds; so does the subscriber: no
    // routing backup, no routing table, no version-1 table at the control servers of the
    // migration data, the current tables in place at CNTL0.
    EXPECT_EQ(r.messages(),
              concat({kStartup,
                      {kMsgSectionStarts, kMsgConnectionVerified, kMsgSideCompletedEarlier,
                       kMsgSectionSucceeded},
                      {kMsgSectionStarts, kMsgConnectionVerified, kMsgConnectionVerified,
                       kMsgConnectionVerified, kMsgConnectionVerified, kMsgSideCompletedEarlier,
                       kMsgSectionSucceeded}}))
        << r.out;
    EXPECT_NE(r.out.find("RZV2720I: CLEANUP for the subscriber SUBS1 was completed by an earlier "
                         "run"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(status_columns(r), "CLEANUP   Success         Success            ");
    EXPECT_EQ(all_objects(), before);
}

INSTANTIATE_TEST_SUITE_P(Platforms, CleanupAfterMigrate,
                         testing::Values("host", "midrange", "workstation"));

TEST(Cleanup, AFailingDropEndsTheDataServerAndALaterRunFinishes) {
    Instance inst;
    standard_capture_setup(inst, "workstation");
    migrated_subscriber_setup(inst, "workstation", {{"CNTL1"}});
    ASSERT_EQ(inst.rzvmig({"MIGRATE", "D=MIG", "S=SRV1"}).exit_code, 0);

    RunResult r = inst.rzvmig(cleanup_args(true, true),
                              {{"ZBK_FAULTS", "immediate~PRUNCNTL11=58004"}});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.messages(),
              concat({kStartup,
                      {kMsgSectionStarts, kMsgConnectionVerified, kMsgObjectIsView,
                       kMsgV1PruneObjectBegins, kMsgObjectIsView, kMsgV1PruneObjectEnded,
                       kMsgTableBegins, kMsgObjectIsTable, kMsgExecuteFailed, kMsgSectionFailed},
                      {kMsgSectionStarts, kMsgConnectionVerified},
                      control_server(true),
                      {kMsgConnectionVerified, kMsgObjectIsTable, kMsgTableEnded,
                       kMsgSectionSucceeded}}))
        << r.out;
    EXPECT_EQ(status_columns(r), "CLEANUP   Failure         Success            ");
    // The view's drop was committed before the backup's failed.
    EXPECT_EQ(inst.object_type("SRV1", "RZV", "PRUNCNTL1"), "");
    EXPECT_EQ(inst.object_type("SRV1", "RZV", "PRUNCNTL11"), "T");
    EXPECT_EQ(inst.object_type("SRV1", "RZV", "QMXSNAP_CD_CNTL"), "V");

    RunResult again = inst.rzvmig(cleanup_args(true, false));
    EXPECT_EQ(again.exit_code, 0);
    Messages data = kDataServerCleanup;
    // SALES.ORDERS: the view is gone already, the backup is dropped now.
    const Messages orders = {kMsgV1PruneObjectBegins, kMsgObjectIsView,  kMsgV1PruneObjectEnded,
                             kMsgTableBegins,         kMsgObjectIsTable, kMsgTableEnded};
    const Messages orders_now = {kMsgV1PruneObjectBegins, kMsgV1PruneObjectEnded, kMsgTableBegins,
                                 kMsgObjectIsTable, kMsgTableEnded};
    data.erase(data.begin() + 3, data.begin() + 3 + orders.size());
    data.insert(data.begin() + 3, orders_now.begin(), orders_now.end());
    EXPECT_EQ(again.messages(), concat({kStartup, data})) << again.out;
    for (const auto& o : kDataServerDropped)
        EXPECT_EQ(catalog_objects(inst, "SRV1", "workstation").count(o), 0u) << o;
}

TEST(Cleanup, SubscriberCases) {
    struct Case {
        std::string name;
        std::vector<V1Control> servers;
        std::optional<std::vector<std::string>> routing_rows;
        Messages section;  // the subscriber section
        bool dropped;      // every subscriber object gone (else all left in place)
    };
    const Messages connect_back = {kMsgConnectionVerified, kMsgObjectIsTable, kMsgTableEnded,
                                   kMsgSectionSucceeded};
    const std::vector<Case> cases = {
        {"an empty routing backup",
         {{"CNTL1"}},
         std::vector<std::string>{},
         {kMsgSectionStarts, kMsgConnectionVerified, kMsgSectionSucceeded},
         false},
        {"a control server without QMXSNAP_TRAIL, then one with all three",
         {{"CNTL1", "", false}, {"CNTL2"}},
         std::nullopt,
         concat({{kMsgSectionStarts, kMsgConnectionVerified},
                 control_server(false),
                 control_server(true),
                 connect_back}),
         true},
        {"a long control-server name reached through its alias",
         {{"CNTLL", "CONTROLSERVER_LONG"}},
         std::nullopt,
         concat({{kMsgSectionStarts, kMsgConnectionVerified}, control_server(true), connect_back}),
         true},
        {"a long control-server name without an alias",
         {{"CNTLL", "CONTROLSERVER_LONG", true, false}},
         std::nullopt,
         {kMsgSectionStarts, kMsgConnectionVerified, kMsgNoAlias, kMsgSectionFailed},
         false},
        {"a routing backup naming one control server twice",
         {{"CNTL1"}},
         std::vector<std::string>{"CNTL1", "CNTL1"},
         {kMsgSectionStarts, kMsgConnectionVerified, kMsgFetchFailed, kMsgSectionFailed},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Instance inst;
        cleanup_migdb_setup(inst);
        migrated_subscriber_setup(inst, "host", c.servers, c.routing_rows);
        std::vector<std::string> servers = {kRoutingServer};
        for (const auto& s : c.servers) servers.push_back(s.server);
        std::map<std::string, Objects> before;
        for (const auto& s : servers) before[s] = catalog_objects(inst, s, "host");

        RunResult r = inst.rzvmig(cleanup_args(false, true));
        EXPECT_EQ(r.exit_code, c.section.back() == kMsgSectionSucceeded ? 0 : 2);
        EXPECT_EQ(r.messages(), concat({kStartup, c.section})) << r.out;
        EXPECT_EQ(status_columns(r).substr(26), c.section.back() == kMsgSectionSucceeded
                                                    ? "Success            "
                                                    : "Failure            ");
        for (const auto& s : servers) {
            SCOPED_TRACE(s);
            const Objects expected = c.dropped ? minus(before[s], subscriber_objects(before[s]))
                                               : before[s];
            EXPECT_EQ(catalog_objects(inst, s, "host"), expected);
        }
    }
}
