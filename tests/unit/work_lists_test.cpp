// The work lists and the server alias list as check_migdb loads them from a real migration
// database: entry order, trimmed and untrimmed fields, null indicators, the apply qualifier,
// AUX_STMTS, VARCHAR lengths, and a connect through an alias read from the migration data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/run_parms.h"
#include "db/db_helpers.h"
#include "db/srvr_alias_list.h"
#include "fixtures.h"
#include "migdb/migdb.h"
#include "migdb/work_lists.h"
#include "msg/msg_catalog.h"
#include "run/startup.h"
#include "test_support.h"

using namespace scenario;

namespace {

const std::string kLongPredicates(300, 'P');

// One instance for the process: the runtime reads ZBK_INSTANCE once.
Instance* instance() {
    static Instance* inst = [] {
        auto* i = new Instance("DBA1", "pw4711");
        i->create_server("LOCAL", "workstation");
        i->set_default_server("LOCAL");
        make_migdb(*i, "MIG");
        i->create_server("LSA", "workstation");
        i->create_server("LSB", "host");

        std::string data = insert_version(1) + insert_version(2);
        CdRow r;
        r.version = 2;
        r.base_owner = "  SALES";  // kept as fetched
        r.base_table = "ORDERS";
        data += insert_cd(r);
        r.base_table = "ITEMS";
        r.source_owner = "SRC";
        r.source_table = "ITEMS_V";
        r.source_view_qual = 3;
        r.new_base_structure = 5;
        data += insert_cd(r);
        r = CdRow{};
        r.version = 2;
        r.base_table = "OLD";
        r.omit = "Y";
        data += insert_cd(r);
        CdRow other_version;  // version 1
        data += insert_cd(other_version);
        CdRow other_server;
        other_server.version = 2;
        other_server.data_alias = "SRV2";
        data += insert_cd(other_server);

        // Subscriptions of SUBS1 in version 2, listed by COPY_SERVER.
        RefRow m;
        m.version = 2;
        m.cntl_server = "  CNTL1 ";
        m.copy_server = "COPYB";
        m.copy_owner = " COPY ";
        m.new_apply_qual = "AQ_LATER";
        m.predicates = "AMT>0";
        data += insert_ref(m);
        m.copy_server = "COPYA";  // the first row read
        m.new_apply_qual.reset();
        m.predicates = kLongPredicates;
        data += insert_ref(m);
        RefRow s = m;
        s.copy_server = "COPYC";
        s.runmode = "EI";
        s.sql_stmt = "DELETE FROM X";
        s.predicates.reset();
        data += insert_ref(s);
        RefRow o = m;
        o.copy_server = "COPYD";
        o.omit = "Y";
        data += insert_ref(o);
        RefRow n = m;
        n.copy_server = "COPYE";
        n.final_set_name.reset();
        data += insert_ref(n);
        // Alias list: LONGSERVERNAME1 under LSB (as control server) and LSA (as copy server),
        // NULLALIASSERVER only without an alias.
        RefRow a = m;
        a.subscriber = "OTHER";
        a.cntl_server = "LONGSERVERNAME1";
        a.cntl_alias = "LSB";
        a.copy_server = "LONGSERVERNAME1";
        a.copy_alias = "LSA";
        data += insert_ref(a);
        a.cntl_server = "NULLALIASSERVER";
        a.cntl_alias.reset();
        data += insert_ref(a);
        i->sql("MIG", data);
        setenv("ZBK_INSTANCE", (i->dir() / "zbk").c_str(), 1);
        return i;
    }();
    return inst;
}

class WorkLists : public testing::Test {
protected:
    void SetUp() override {
        instance();
        ut::reset_state();
        ut::open_test_catalog(cat.path);
        connection.connect_userid.set("DBA1");
        connection.password.set("pw4711");
        run_parms.migdb_name.set("MIG");
        run_parms.data_srvr.set("SRV1");
        run_parms.routing_srvr.set("ROUT");
        run_parms.cntl_srvr.set("CNTL");
        run_parms.subscriber.set("SUBS1");
        testing::internal::CaptureStdout();
        ASSERT_EQ(check_migdb(), 0);
    }
    void TearDown() override {
        std::string out = testing::internal::GetCapturedStdout();
        if (HasFailure()) fputs(out.c_str(), stderr);
        struct sqlca ca;
        zbk_connect_reset(&ca);
        msg_catalog_close();
    }
    ut::TempDir cat;
    ut::TraceCapture trace;
};

}  // namespace

TEST_F(WorkLists, RegistrationsOfTheDataServerAndVersion) {
    ASSERT_EQ(cd_cntl_count, 3);
    const cd_cntl_entry& base = cd_cntl_list[0];
    EXPECT_EQ(std::string(base.base_owner.c_str()), "  SALES" + std::string(11, ' '));
    EXPECT_EQ(std::string(base.base_table.c_str()), "ORDERS" + std::string(12, ' '));
    EXPECT_LT(base.source_owner_ind, 0);
    EXPECT_LT(base.source_view_qual_ind, 0);
    EXPECT_LT(base.new_base_structure_ind, 0);
    EXPECT_LT(base.omit_ind, 0);
    const cd_cntl_entry& source = cd_cntl_list[1];
    EXPECT_EQ(source.source_owner_ind, 0);
    EXPECT_EQ(std::string(source.source_table.c_str()), "ITEMS_V" + std::string(11, ' '));
    EXPECT_EQ(source.source_view_qual, 3);
    EXPECT_EQ(source.new_base_structure, 5);
    EXPECT_EQ(cd_cntl_list[2].omit_ind, 0);
    EXPECT_STREQ(cd_cntl_list[2].omit.c_str(), "Y");
    EXPECT_STREQ(version_no_text.c_str(), "2");
}

TEST_F(WorkLists, SubscriptionsInCopyServerOrder) {
    ASSERT_EQ(ref_cntl_count, 5);
    const char* order[] = {"COPYA", "COPYB", "COPYC", "COPYD", "COPYE"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(ref_cntl_list[i].copy_server.c_str(), order[i]);
    const ref_cntl_entry& first = ref_cntl_list[0];
    // Trimmed: CNTL_SERVER, COPY_OWNER, COPY_TABLE, RUNMODE, COPY_SERVER; the rest as fetched.
    EXPECT_STREQ(first.cntl_server.c_str(), "CNTL1");
    EXPECT_STREQ(first.copy_owner.c_str(), "COPY");
    EXPECT_STREQ(first.runmode.c_str(), "PA");
    EXPECT_EQ(std::string(first.data_server.c_str()), "SRV1" + std::string(14, ' '));
    // The apply qualifier comes from the first row read: NULL there, so the subscriber.
    EXPECT_STREQ(apply_qual.c_str(), "SUBS1");
    // A long VARCHAR, then a short one read after it.
    EXPECT_EQ(first.predicates.len(), 300);
    EXPECT_EQ(std::string(first.predicates.c_str()), kLongPredicates);
    EXPECT_EQ(ref_cntl_list[1].predicates.len(), 5);
    EXPECT_STREQ(ref_cntl_list[1].predicates.c_str(), "AMT>0");
    // NULL after a value: the indicator, and nothing left over from the row before.
    EXPECT_LT(ref_cntl_list[2].predicates_ind, 0);
    EXPECT_EQ(ref_cntl_list[2].predicates.len(), 0);
    EXPECT_STREQ(ref_cntl_list[2].sql_stmt.c_str(), "DELETE FROM X");
    EXPECT_EQ(ref_cntl_list[3].sql_stmt.len(), 0);
    // The carried values are not loaded.
    EXPECT_LT(first.synchpoint_ind, 0);
    EXPECT_LT(first.logmarker_ind, 0);
    EXPECT_LT(first.lastrun_ind, 0);
}

TEST_F(WorkLists, AuxStmtsCountTheOtherNonOmittedRowsOfTheFinalSet) {
    // SET1 holds the members COPYA and COPYB, the statement COPYC and the omitted COPYD: each
    // member has two others (the statement counts); the omitted row gets none computed.
    EXPECT_EQ(ref_cntl_list[0].aux_stmts, 2);
    EXPECT_EQ(ref_cntl_list[1].aux_stmts, 2);
    EXPECT_EQ(ref_cntl_list[3].aux_stmts, 0);
    // A member without a final set keeps 0 and is named in the trace.
    EXPECT_LT(ref_cntl_list[4].final_set_name_ind, 0);
    EXPECT_EQ(ref_cntl_list[4].aux_stmts, 0);
    EXPECT_NE(trace.text().find("\nThe final set name is not assigned for copy table ORDERS_CP"),
              std::string::npos);
}

TEST_F(WorkLists, ALongServerNameConnectsThroughItsLowerAlias) {
    // LONGSERVERNAME1 is listed under LSA and LSB: the lower alias is used.
    connection.target_server.set("LONGSERVERNAME1");
    EXPECT_EQ(connect_server_1("V1 control server"), 0);
    EXPECT_STREQ(connection.connected_server.c_str(), "LSA");
    // A server listed only with a NULL alias is never connected: 730.
    connection.target_server.set("NULLALIASSERVER");
    EXPECT_EQ(connect_server_1("V1 control server"), 2);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("RZV2730E"), std::string::npos);
    testing::internal::CaptureStdout();
}
