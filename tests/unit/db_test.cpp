// The session and the helpers against real servers of a temporary instance: first contact,
// connect by name and by alias, and each helper's accepted and failing states.
#include <gtest/gtest.h>

#include <cstdio>

#include <cstdlib>
#include <string>
#include <vector>

#include "db/db_helpers.h"
#include "db/srvr_alias_list.h"
#include "msg/issue_msg.h"
#include "msg/msg_catalog.h"
#include "test_support.h"

namespace {

// Runs the connection code and the SQL helpers inside the test process against servers of a real
// temporary instance. One Instance is shared by both fixtures; Db resets the global state, sets
// the credentials and captures the console before a test, and Helpers also rebuilds a small set of
// tables and connects to LOCAL. The helpers take input from and leave results in globals such as
// table_name, object_exists and last_sql, so tests set and read these around a call. An
// uncommitted row serves as a probe: whether it is still there shows if a helper rolled back.
const char* const kUser = "DBA1";
const char* const kPassword = "pw4711";

// One instance per test process: LOCAL (workstation, the environment's connection), HOST1
// (host), MID1 (midrange), EIGHTCHR (8-character name).
struct Instance {
    // Has to stay ahead of inst, whose initializer reads dir.path.
    ut::TempDir dir;
    std::string inst;

    Instance() : inst(dir.path + "/zbk") {
        zbk({"init"});
        zbk({"config", "user", kUser});
        ut::write_file(dir.path + "/pw", std::string(kPassword) + "\n");
        const std::pair<const char*, const char*> servers[] = {{"LOCAL", "workstation"},
                                                               {"HOST1", "host"},
                                                               {"MID1", "midrange"},
                                                               {"EIGHTCHR", "workstation"}};
        for (const auto& [name, platform] : servers) {
            zbk({"create", name, "--platform", platform});
            // The same user and password on all four servers let a test switch servers without
            // touching the credentials.
            zbk({"user", name, kUser, "--password-file", dir.path + "/pw"});
        }
        zbk({"config", "default_server", "LOCAL"});
        // Set in the test process itself, because the code under test runs here and not in a child
        // process.
        setenv("ZBK_INSTANCE", inst.c_str(), 1);
        // Makes the prepare of a statement that names FAULTY fail, which gives the tests a prepare
        // error other than a missing object.
        setenv("ZBK_FAULTS", "prepare~FAULTY=58004", 1);
    }
    void zbk(const std::vector<std::string>& args) const {
        std::vector<std::string> full = {"--instance", inst};
        full.insert(full.end(), args.begin(), args.end());
        ut::Proc p = ut::run(RZV_TEST_ZBK, full, dir.path);
        ASSERT_EQ(p.exit_code, 0) << args[0] << ": " << p.err << p.out;
    }
    // Runs a statement that may fail (for example a DROP of an object that is not there).
    void try_sql(const std::string& server, const std::string& statement) const {
        // The result is dropped on purpose, so a failing statement does not fail the test.
        ut::run(RZV_TEST_ZBK, {"--instance", inst, "sql", server, statement}, dir.path);
    }
    void sql(const std::string& server, const std::string& script) const {
        // A script file lets one call run several statements separated by semicolons; the next
        // call overwrites it.
        ut::write_file(dir.path + "/script.sql", script);
        zbk({"sql", server, "-f", dir.path + "/script.sql"});
    }
    std::string query(const std::string& server, const std::string& select) const {
        // Runs in a separate process with a connection of its own, so it shows what other users of
        // the server see. The exit code is not checked; a failed query shows up as output that
        // differs from the expected text.
        ut::Proc p = ut::run(RZV_TEST_ZBK, {"--instance", inst, "sql", server, "--tsv", select},
                             dir.path);
        return p.out;
    }
};

Instance* instance = nullptr;

class Db : public testing::Test {
protected:
    // Helpers inherits this function, so it runs for both suites; the null check keeps the second
    // from building another instance.
    static void SetUpTestSuite() {
        if (instance == nullptr) instance = new Instance;
    }
    void SetUp() override {
        // Must come first, since the credentials set below belong to the state it resets.
        ut::reset_state();
        ut::open_test_catalog(cat.path);
        connection.connect_userid.set(kUser);
        connection.password.set(kPassword);
        // ConnectByNameOrAlias points this list at an array on its stack. Clearing it here keeps
        // later tests from following a dead pointer.
        srvr_alias_list = nullptr;
        srvr_alias_count = 0;
        // Starts the capture that console and TearDown end; a capture must be running whenever
        // either is called.
        testing::internal::CaptureStdout();
    }
    void TearDown() override {
        std::string out = testing::internal::GetCapturedStdout();
        // googletest prints its failure reports to stdout, where the capture swallowed them. They
        // are sent to stderr so that they can be read.
        if (HasFailure()) fputs(out.c_str(), stderr);
        // Ends the test's connection, so the next test starts unconnected.
        zbk_connect_reset(&sqlca);
        msg_catalog_close();
    }
    // Returns the message numbers issued since the last call. Ending one capture and starting the
    // next empties the console, so an expectation covers just the steps between two calls.
    std::vector<int> console() {
        std::string out = testing::internal::GetCapturedStdout();
        if (HasFailure()) fputs(out.c_str(), stderr);  // failure reports were captured too
        testing::internal::CaptureStdout();
        return ut::numbers_of(ut::console_messages(out));
    }
    // Connects to `server` and empties the console.
    void connect(const char* server) {
        connection.target_server.set(server);
        ASSERT_EQ(connect_server_1("data server"), 0);
        // A successful connect issues kMsgConnectionVerified; it is dropped here so that tests can
        // expect an empty console afterwards.
        console();
    }
    ut::TempDir cat;
    // googletest builds a new fixture object for each test, so each test has a trace capture of
    // its own.
    ut::TraceCapture trace;
};

TEST_F(Db, ImpConnectLearnsUserAndLocalServer) {
    // No server is named here: LOCAL comes from the default_server setting that Instance made.
    ASSERT_EQ(imp_connect(), 0);
    EXPECT_STREQ(connection.userid.c_str(), kUser);
    EXPECT_STREQ(connection.local_srvr.c_str(), "LOCAL");
    EXPECT_STREQ(connection.current_server.c_str(), "LOCAL");
    std::string t = trace.text();
    EXPECT_NE(t.find("\nIMP_CONNECT"), std::string::npos);
    EXPECT_NE(t.find("\n  The userid is DBA1."), std::string::npos);
    EXPECT_NE(t.find("\n  The local_srvr is LOCAL."), std::string::npos);
}

TEST_F(Db, ConnectByNameOrAlias) {
    // An entry holds server name, alias and null indicator. LONGNAME9 has 9 characters, one too
    // many for a direct connect, so the list is searched: AAA is skipped as null, HOST1 matches
    // and wins, and the later MID1 is not reached.
    srvr_alias_entry aliases[] = {
        {{"AAA"}, {"LONGNAME9"}, -1},   // a null alias is never used
        {{"HOST1"}, {"LONGNAME9"}, 0},  // the first present alias wins
        {{"MID1"}, {"LONGNAME9"}, 0},
        {{"MID1"}, {"LONGMIDRANGE"}, 0},
        {{"EIGHTCHR"}, {"EIGHTCHRS"}, 0},
        {{"LOCAL"}, {"longname9"}, 0},  // names compare case-sensitively
    };
    srvr_alias_list = aliases;
    // Must equal the number of entries above, as the list is a bare pointer without an end mark.
    srvr_alias_count = 6;
    struct Case {
        const char* target;
        const char* srvr_name;
        const char* product;
    };
    // The order matters at the end: the padded HOST1 runs last, and the check after the loop reads
    // the trimmed name it left in target_server.
    const Case cases[] = {
        {"EIGHTCHR", "EIGHTCHR", "LPZ"},  // 8 characters: directly
        {"LONGNAME9", "HOST1", "HVQ"},
        {"LONGMIDRANGE", "MID1", "MWT"},  // midrange: verified through MRSYS
        {"EIGHTCHRS", "EIGHTCHR", "LPZ"},
        {"  HOST1  ", "HOST1", "HVQ"},  // trimmed, and kept trimmed
    };
    // The cases run without a disconnect in between, so each connect after the first also has to
    // replace a live connection.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        connection.target_server.set(c.target);
        ASSERT_EQ(connect_server_1("copy server"), 0);
        EXPECT_STREQ(connection.srvr_name.c_str(), c.srvr_name);
        EXPECT_STREQ(connection.current_server.c_str(), c.srvr_name);
        EXPECT_STREQ(connection.connected_server.c_str(), c.srvr_name);
        EXPECT_STREQ(connection.product.c_str(), c.product);
        EXPECT_STREQ(connection.prod_vrsn.c_str(), "05");
        EXPECT_STREQ(connection.server_role.c_str(), "copy server");
        EXPECT_EQ(console(), std::vector<int>{kMsgConnectionVerified});
    }
    EXPECT_STREQ(connection.target_server.c_str(), "HOST1");
    std::string t = trace.text();
    EXPECT_NE(t.find("\nCONNECT_SERVER_1: LONGNAME9  -> CONNECT RESET"), std::string::npos);
    EXPECT_NE(t.find("\n  product = MWT, prod_vrsn = 05, srvr_name = MID1."), std::string::npos);
    // The midrange server is verified through its own catalog, where the schema column is DBNAME;
    // the others use SYSQMX.SYSTABLES with CREATOR.
    EXPECT_NE(t.find("\n  prepare_string is  SELECT CURRENT SERVER FROM MRSYS.SYSTABLES  WHERE "
                     "DBNAME = 'MRSYS'    AND NAME = 'SYSTABLES' ."),
              std::string::npos);
    EXPECT_NE(t.find("\n  prepare_string is  SELECT CURRENT SERVER FROM SYSQMX.SYSTABLES  WHERE "
                     "CREATOR = 'SYSQMX'    AND NAME = 'SYSTABLES' ."),
              std::string::npos);
}

TEST_F(Db, NoAliasOrEmptyNameGives730WithoutConnect) {
    // SetUp left the alias list empty, so the 10-character name cannot be resolved. The blank name
    // becomes empty when trimmed and ends the same way.
    for (const char* target : {"NOTLISTED9", "", "   "}) {
        SCOPED_TRACE(target);
        connection.target_server.set(target);
        EXPECT_EQ(connect_server_1("routing server"), 2);
        EXPECT_EQ(console(), std::vector<int>{kMsgNoAlias});
        // The message's first field is the role passed by the caller, not the server name.
        EXPECT_STREQ(current_msg.fields[0].c_str(), "routing server");
    }
}

TEST_F(Db, FailedConnectGives703TwiceAndKeepsCurrentServer) {
    connect("HOST1");
    for (const char* target : {"NOSUCH", "MID1"}) {
        SCOPED_TRACE(target);
        // The password is spoiled only for the second target, so the unknown server and the
        // refused password are tested as separate causes.
        if (std::string(target) == "MID1") connection.password.set("wrong");
        connection.target_server.set(target);
        EXPECT_EQ(connect_server_1("V1 control server"), 2);
        EXPECT_EQ(console(), (std::vector<int>{kMsgConnectionFailed, kMsgConnectionFailed}));
        // These fields describe the last successful connect. After a failure they still name HOST1
        // although that connection is gone, so they do not prove that a connection exists.
        EXPECT_STREQ(connection.current_server.c_str(), "HOST1");
        EXPECT_STREQ(connection.product.c_str(), "HVQ");
    }
    // the old connection was reset: a statement now runs on no connection and fails
    EXPECT_LT(fetch_value(" SELECT COUNT(*) FROM SYSQMX.SYSTABLES", "", ""), 0);
    // SQLSTATE 08003 means that no connection exists, which rules out a failure caused by the
    // statement itself.
    EXPECT_STREQ(last_sql.sqlstate.c_str(), "08003");
}

// Helpers on the workstation server LOCAL, in schema RZV, starting from a fixed set of objects.
class Helpers : public Db {
protected:
    // Restores the same objects before each test, since tests drop, alter and fill them. The base
    // SetUp has to run first because connect needs its credentials and a running capture.
    void SetUp() override {
        Db::SetUp();
        for (const char* drop : {"DROP VIEW RZV.V1", "DROP TABLE RZV.T1", "DROP TABLE RZV.T2",
                                 "DROP TABLE RZV.NEW1", "DROP TABLE RZV.NEW2"})
            instance->try_sql("LOCAL", drop);
        // T1 holds A, B and C with N from 1 to 3. T2 holds just A, so copying T2 into a table
        // filled from T1 meets a duplicate key.
        instance->sql("LOCAL", "CREATE TABLE RZV.T1 (K CHAR(18) NOT NULL PRIMARY KEY, N SMALLINT);"
                               "INSERT INTO RZV.T1 VALUES ('A', 1), ('B', 2), ('C', 3);"
                               "CREATE TABLE RZV.T2 (K CHAR(18) NOT NULL PRIMARY KEY, N SMALLINT);"
                               "INSERT INTO RZV.T2 VALUES ('A', 1);"
                               "CREATE VIEW RZV.V1 (K) AS SELECT K FROM RZV.T1;");
        connect("LOCAL");
    }
    // Uncommitted work that a rollback would undo.
    void pending_work() {
        // manage_dml does not commit, so the row stays open until the helper under test commits
        // it, rolls it back or leaves it alone.
        ASSERT_EQ(manage_dml(" INSERT INTO RZV.T1 VALUES ('PENDING', 9)"), 0);
        console();
    }
    bool pending_survived() {
        // True if the row was committed or is still pending on this connection, so it rules out a
        // rollback but does not prove a commit. A failed query returns a negative value and counts
        // as not survived.
        return fetch_value(" SELECT COUNT(*) FROM RZV.T1 WHERE K = 'PENDING'", "", "") == 1;
    }
};

TEST_F(Helpers, ManageDdlAcceptsAnExistingObject) {
    pending_work();
    // T1 already has a column N. The helper reports that and treats it as done: it returns 0,
    // clears last_sql.rc and leaves the open transaction alone.
    EXPECT_EQ(manage_ddl(" ALTER TABLE RZV.T1 ADD COLUMN N SMALLINT"), 0);
    EXPECT_EQ(console(), std::vector<int>{kMsgObjectExists});
    EXPECT_EQ(last_sql.rc, 0);
    EXPECT_TRUE(pending_survived());
    EXPECT_EQ(manage_ddl(" CREATE TABLE RZV.NEW1 (K CHAR(18))"), 0);
    EXPECT_EQ(console(), std::vector<int>{});
    // A syntax error is not an accepted state, so the result is 8 and the transaction is rolled
    // back.
    EXPECT_EQ(manage_ddl(" CREATE TABLE RZV.T1 BROKEN"), 8);
    EXPECT_EQ(console(), std::vector<int>{kMsgExecuteFailed});
    EXPECT_FALSE(pending_survived());  // the failure rolled back
    EXPECT_NE(trace.text().find("\nMANAGE_DDL: \n   CREATE TABLE RZV.NEW1 (K CHAR(18)).\n  "
                                "prepare_string is  CREATE TABLE RZV.NEW1 (K CHAR(18))."),
              std::string::npos);
}

TEST_F(Helpers, ManageDmlAcceptsDuplicateAndNoRow) {
    EXPECT_EQ(manage_dml(" INSERT INTO RZV.T1 VALUES ('A', 5)"), 0);
    EXPECT_EQ(console(), std::vector<int>{kMsgRowExists});
    // Changing no row counts as success and gives no console message; the trace alone notes it.
    EXPECT_EQ(manage_dml(" UPDATE RZV.T1 SET N = 0 WHERE K = 'NONE'"), 0);
    EXPECT_EQ(manage_dml(" DELETE FROM RZV.T1 WHERE K = 'NONE'"), 0);
    EXPECT_EQ(console(), std::vector<int>{});
    EXPECT_EQ(last_sql.rc, 0);
    std::string t = trace.text();
    // The UPDATE and the DELETE each write this line, so a second match is searched for behind the
    // first.
    size_t p = t.find("  But Row not found.");
    ASSERT_NE(p, std::string::npos);
    EXPECT_NE(t.find("  But Row not found.", p + 1), std::string::npos);
    // A null in the NOT NULL key is a real error, unlike the duplicate key above.
    EXPECT_EQ(manage_dml(" INSERT INTO RZV.T1 VALUES (NULL, 1)"), 8);
    EXPECT_EQ(console(), std::vector<int>{kMsgExecuteFailed});
}

TEST_F(Helpers, DropCommitsAndAMissingObjectFails) {
    pending_work();
    EXPECT_EQ(drop_view("RZV.V1"), 0);
    EXPECT_EQ(drop_table("RZV.T2"), 0);
    EXPECT_EQ(console(), std::vector<int>{});
    // If the drops had left the transaction open, this rollback would remove the pending row and
    // bring the objects back.
    zbk_rollback(&sqlca);
    EXPECT_TRUE(pending_survived());  // committed with the drop
    // Asked from another process, so the answer does not rest on this session's own view of its
    // work.
    EXPECT_EQ(
        instance->query(
            "LOCAL",
            "SELECT COUNT(*) FROM SYSQMX.SYSTABLES WHERE CREATOR = 'RZV' AND NAME IN ('T2', 'V1')"),
        "0\n");
    // The drop functions go through manage_ddl, as the trace shows, but report a failure as 4
    // where manage_ddl itself returns 8.
    EXPECT_EQ(drop_table("RZV.T2"), 4);
    EXPECT_EQ(console(), std::vector<int>{kMsgExecuteFailed});
    EXPECT_EQ(drop_view("RZV.T1"), 4);  // a table is not a view
    EXPECT_EQ(console(), std::vector<int>{kMsgExecuteFailed});
    std::string t = trace.text();
    EXPECT_NE(t.find("\nDROP_TABLE\nMANAGE_DDL: \n   DROP TABLE RZV.T2."), std::string::npos);
    EXPECT_NE(t.find("\nDROP_VIEW\nMANAGE_DDL: \n   DROP VIEW RZV.V1."), std::string::npos);
}

TEST_F(Helpers, CheckObjectAnswersForTablesViewsAndMissingObjects) {
    pending_work();
    struct Case {
        const char* name;
        int exists;
        std::vector<int> msgs;
    };
    const Case cases[] = {
        {"RZV.T1", 1, {kMsgObjectIsTable}},
        {"RZV.V1", 1, {kMsgObjectIsView}},
        {"RZV.MISSING", 0, {}},
        {"NOSCHEMA.T1", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table_name.set(c.name);
        // Starts from a stale error code, so the 0 expected below can only come from check_object
        // resetting it.
        last_sql.rc = 11;
        check_object();
        EXPECT_EQ(object_exists, c.exists);
        EXPECT_EQ(last_sql.rc, 0);  // a missing object is an answer, not a failure
        EXPECT_EQ(console(), c.msgs);
    }
    EXPECT_TRUE(pending_survived());  // no rollback for a missing object
    EXPECT_NE(trace.text().find(
                  "\nCHECK_OBJECT: RZV.MISSING\n  prepare_string is  SELECT * FROM RZV.MISSING."),
              std::string::npos);
}

TEST_F(Helpers, CheckObjectReportsOtherPrepareFailures) {
    pending_work();
    table_name.set("RZV.FAULTY");
    check_object();
    // The same answer as for a missing object. last_sql.rc is what tells them apart: 0 means not
    // there, 11 means the check itself failed.
    EXPECT_EQ(object_exists, 0);
    EXPECT_EQ(last_sql.rc, 11);
    EXPECT_EQ(console(), std::vector<int>{kMsgPrepareFailed});
    EXPECT_NE(trace.text().find("\n  ROLLBACK was performed."), std::string::npos);
    EXPECT_FALSE(pending_survived());
}

TEST_F(Helpers, FindObjectTypeOnEachCatalog) {
    EXPECT_EQ(find_object_type("RZV.T1"), 0);
    EXPECT_STREQ(object_type.c_str(), "T");
    EXPECT_EQ(find_object_type("RZV.V1"), 0);
    EXPECT_STREQ(object_type.c_str(), "V");
    // A missing object is told by the return code alone, without a message.
    EXPECT_EQ(find_object_type("RZV.NONE"), kObjectNotInCatalog);
    EXPECT_EQ(console(), std::vector<int>{});
    EXPECT_NE(trace.text().find("\n  prepare_string is  SELECT TYPE FROM  SYSQMX.SYSTABLES  WHERE "
                                "CREATOR = ? AND NAME = ?."),
              std::string::npos);
    EXPECT_NE(trace.text().find("\n Type of RZV.V1 is V"), std::string::npos);

    // MID1 is not covered by the Helpers SetUp, so this test clears and creates its own table
    // there.
    instance->try_sql("MID1", "DROP TABLE RZVLIB.M1");
    instance->sql("MID1", "CREATE TABLE RZVLIB.M1 (K CHAR(1));");
    // Moves the session from LOCAL to MID1; the next lookup must then follow the connected product
    // to MRSYS.SYSTABLES and its DBNAME column.
    connect("MID1");
    EXPECT_EQ(find_object_type("RZVLIB.M1"), 0);
    EXPECT_STREQ(object_type.c_str(), "T");
    EXPECT_NE(trace.text().find("\n  prepare_string is  SELECT TYPE FROM  MRSYS.SYSTABLES  WHERE "
                                "DBNAME = ? AND NAME = ?."),
              std::string::npos);
}

// catalog_type gives one answer whichever way it asks: quietly (the catalog view alone, table_name
// left as it was) or as check_object does (its messages, table_name set to the name).
TEST_F(Helpers, CatalogTypeAnswersAlikeQuietAndTold) {
    pending_work();
    struct Case {
        const char* name;
        catalog_ask ask;
        int type;
        std::vector<int> msgs;
    };
    // The result is the type letter as a number, 0 for a missing object or -1 for a failure. The
    // FAULTY case has to stay last, because its rollback removes the pending row that the cases
    // before it check.
    const Case cases[] = {
        {"RZV.T1", catalog_ask::quiet, 'T', {}},
        {"RZV.V1", catalog_ask::quiet, 'V', {}},
        {"RZV.MISSING", catalog_ask::quiet, 0, {}},
        {"RZV.T1", catalog_ask::told, 'T', {kMsgObjectIsTable}},
        {"RZV.V1", catalog_ask::told, 'V', {kMsgObjectIsView}},
        {"RZV.MISSING", catalog_ask::told, 0, {}},
        {"RZV.FAULTY", catalog_ask::told, -1, {kMsgPrepareFailed}},  // rolled back
    };
    for (const Case& c : cases) {
        const bool told = c.ask == catalog_ask::told;
        SCOPED_TRACE(std::string(c.name) + (told ? " told" : " quiet"));
        // A marker value: it must outlast a quiet call and be replaced by a told one.
        table_name.set("RZV.BEFORE");
        EXPECT_EQ(catalog_type(c.name, c.ask), c.type);
        EXPECT_EQ(console(), c.msgs);
        EXPECT_STREQ(table_name.c_str(), told ? c.name : "RZV.BEFORE");
        // A negative type means the call rolled back, so the probe row is expected only for the
        // other answers; the check after the loop confirms that it is gone.
        if (c.type >= 0) {
            EXPECT_TRUE(pending_survived());
        }
    }
    EXPECT_FALSE(pending_survived());
}

TEST_F(Helpers, FindRowCount) {
    table_name.set("RZV.T1");
    EXPECT_EQ(find_row_count("", ""), 3);
    EXPECT_EQ(object_exists, 1);
    // The condition is appended to the statement as text, hence its leading blank, and the second
    // argument fills the marker: one row has K = 'B'.
    EXPECT_EQ(find_row_count(" WHERE K = ?", "B"), 1);
    EXPECT_EQ(find_row_count(" WHERE N > 1", ""), 2);  // no value: opened without parameters
    EXPECT_EQ(console(), std::vector<int>{});
    EXPECT_NE(trace.text().find("\n  Row count for table RZV.T1 is 2."), std::string::npos);

    table_name.set("RZV.MISSING");
    // A missing table counts 0 just like an empty one. Callers that need the difference must read
    // object_exists, which is 0 here and 1 for a table that is there.
    EXPECT_EQ(find_row_count("", ""), 0);
    EXPECT_EQ(object_exists, 0);
    EXPECT_EQ(last_sql.rc, 0);
    EXPECT_EQ(console(), std::vector<int>{kMsgTableMissing});
    EXPECT_STREQ(current_msg.fields[0].c_str(), "RZV.MISSING");

    table_name.set("RZV.T1");
    // An empty value means that no parameter is passed, so the marker stays unfilled and the open
    // fails.
    EXPECT_EQ(find_row_count(" WHERE K = ?", ""), kValueOpenFailed);  // a marker, no value
    EXPECT_EQ(console(), std::vector<int>{kMsgOpenFailed});
}

TEST_F(Helpers, FetchValueAndPrepareOpen) {
    // The last two arguments fill up to two markers, and empty ones are left out. T1 gives 3 as
    // its highest N, 2 for key B, and a count of 2 for A or C.
    EXPECT_EQ(fetch_value(" SELECT MAX(N) FROM RZV.T1", "", ""), 3);
    EXPECT_EQ(fetch_value(" SELECT N FROM RZV.T1 WHERE K = ?", "B", ""), 2);
    EXPECT_EQ(fetch_value(" SELECT COUNT(*) FROM RZV.T1 WHERE K = ? OR K = ?", "A", "C"), 2);
    EXPECT_EQ(console(), std::vector<int>{});
    EXPECT_NE(trace.text().find("\nFETCH_VALUE\n  prepare_string is  SELECT MAX(N) FROM RZV.T1\n"),
              std::string::npos);
    EXPECT_NE(trace.text().find("   --> Value found is 3."), std::string::npos);
    // A plain select without a matching row fails at the fetch, whereas COUNT(*) returns a row
    // even when it counts nothing. The failure codes differ by step, so fetch and prepare errors
    // can be told apart.
    EXPECT_EQ(fetch_value(" SELECT N FROM RZV.T1 WHERE K = 'NONE'", "", ""), kValueFetchFailed);
    EXPECT_EQ(console(), std::vector<int>{kMsgFetchFailed});
    EXPECT_EQ(fetch_value(" SELECT N FROM RZV.NOTHERE", "", ""), kValuePrepareFailed);
    EXPECT_EQ(console(), std::vector<int>{kMsgPrepareFailed});

    // prepare_set stores the statement text, and prepare_open then prepares it and opens the
    // cursor in kSlotCursor.
    prepare_set(" SELECT K FROM RZV.T1 ORDER BY K");
    ASSERT_EQ(prepare_open(), 0);
    // As wide as the CHAR(18) column. The value comes back padded with blanks, which is why it is
    // trimmed before the comparison.
    fixed_text<18> k;
    zbk_value out = char_value(k);
    EXPECT_EQ(fetch_row(kSlotCursor, &out, 1), 0);
    EXPECT_STREQ(trim(k.c_str()), "A");
    // The cursor is closed before the same slot is used for the next statement.
    zbk_close(&sqlca, kSlotCursor);
    prepare_set(" SELECT K FROM RZV.NOTHERE");
    EXPECT_EQ(prepare_open(), 4);
    EXPECT_EQ(console(), std::vector<int>{kMsgPrepareFailed});
}

TEST_F(Helpers, CreateAndCopy) {
    const char* cols = "(K CHAR(18) NOT NULL, N SMALLINT)";
    const char* index = "CREATE UNIQUE INDEX RZV.NEW1X ON RZV.NEW1(K)";
    // Arguments are source, target, column list and index statement. The target does not exist
    // yet, so the table and its index are created and the three rows of T1 copied.
    EXPECT_EQ(create_n_copy_tbl("RZV.T1", "RZV.NEW1", cols, index), 0);
    EXPECT_EQ(console(), std::vector<int>{});
    table_name.set("RZV.NEW1");
    EXPECT_EQ(find_row_count("", ""), 3);
    // exists: not created again, the rows are copied into it
    EXPECT_EQ(create_n_copy_tbl("RZV.T2", "RZV.NEW1", cols, "CREATE BROKEN"), 0);
    // every row copied or none: duplicate
    EXPECT_EQ(console(), (std::vector<int>{kMsgObjectIsTable, kMsgRowExists}));
    EXPECT_EQ(find_row_count("", ""), 3);
    // Takes away the row that collided, leaving B and C; copying T2 then adds A again and the
    // count returns to 3.
    manage_dml(" DELETE FROM RZV.NEW1 WHERE K = 'A'");
    EXPECT_EQ(create_n_copy_tbl("RZV.T2", "RZV.NEW1", cols, ""), 0);
    EXPECT_EQ(console(), std::vector<int>{kMsgObjectIsTable});
    EXPECT_EQ(find_row_count("", ""), 3);
    // The query below runs in another process, so the new table and index are committed first.
    zbk_commit(&sqlca);
    EXPECT_EQ(
        instance->query(
            "LOCAL",
            "SELECT UNIQUERULE FROM SYSQMX.SYSINDEXES WHERE CREATOR = 'RZV' AND NAME = 'NEW1X'"),
        "U\n");
    // The source does not exist, so the call gives up with 4 and one message.
    EXPECT_EQ(create_n_copy_tbl("RZV.NOTHERE", "RZV.NEW2", cols, ""), 4);
    EXPECT_EQ(console(), std::vector<int>{kMsgExecuteFailed});
}

}  // namespace
