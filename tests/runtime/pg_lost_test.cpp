// A PostgreSQL session that the server ends under the runtime (an administrator's
// pg_terminate_backend from a second connection), and logins the server refuses after the
// password: what each operation then reports, and that nothing is reported as done that was not.
#include <libpq-fe.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "fixture.h"
#include "postgres/pg_server.h"

namespace rt {
namespace {

#define RT_POSTGRES_ONLY() \
    if (!::rt::on_postgres()) GTEST_SKIP() << "PostgreSQL servers only"

const std::string kTerminated = "PostgreSQL 57P01: terminating connection due to administrator";

std::string sqlerrmc(const sqlca& ca) {
    return std::string(ca.sqlerrmc, static_cast<size_t>(ca.sqlerrml));
}

class PgLost : public Runtime {
protected:
    void SetUp() override {
        Runtime::SetUp();
        if (!on_postgres()) return;
        make_server("SRV1");
        admin_sql("SRV1", "CREATE TABLE T (K INTEGER NOT NULL)");
        std::string conninfo;
        ASSERT_TRUE(zbk::pg_conninfo(instance(), "SRV1", conninfo).ok());
        db_ = conninfo.substr(conninfo.find("dbname=") + 7);
        db_ = db_.substr(0, db_.find(' '));
    }

    // Runs a statement as the cluster's administrator (in database `db`, else the maintenance
    // database); its first value.
    std::string admin(const std::string& sql, const std::string& db = "") {
        std::string conninfo = pg_admin_conninfo() + (db.empty() ? "" : " dbname=" + db);
        PGconn* c = PQconnectdb(conninfo.c_str());
        EXPECT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
        PGresult* r = PQexec(c, sql.c_str());
        EXPECT_TRUE(PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK)
            << PQerrorMessage(c);
        std::string v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0
                            ? PQgetvalue(r, 0, 0)
                            : "";
        PQclear(r);
        PQfinish(c);
        return v;
    }

    // Ends every session of the server's database but the administrator's, and waits until
    // they are gone.
    void terminate_sessions() {
        EXPECT_EQ(admin(
                      "WITH s AS MATERIALIZED (SELECT pid FROM pg_stat_activity WHERE datname = '" +
                      db_ +
                      "' AND pid <> pg_backend_pid()) "
                      "SELECT count(*) FROM s WHERE NOT pg_terminate_backend(pid, 10000)"),
                  "0");
    }

    std::string db_;
};

TEST_F(PgLost, AnEndedSessionFailsEveryOperationWithItsFirstReason) {
    RT_POSTGRES_ONLY();
    // What runs after the termination, with the work done before it.
    struct Case {
        const char* name;
        bool open_cursor;  // a cursor is open when the session ends
        int op;            // 0 COMMIT, 1 CLOSE then COMMIT, 2 EXECUTE then PREPARE then COMMIT
    };
    const Case cases[] = {
        {"commit", false, 0},
        {"close before commit", true, 1},
        {"statements after the end", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(connect("SRV1"), "00000");
        ASSERT_EQ(immediate("INSERT INTO T (K) VALUES (1)"), "00000");
        ASSERT_EQ(prepare(1, "SELECT K FROM T"), "00000");
        ASSERT_EQ(prepare(2, "INSERT INTO T (K) VALUES (2)"), "00000");
        if (c.open_cursor) {
            ASSERT_EQ(open(1), "00000");
        }
        terminate_sessions();
        if (c.op == 1) {
            EXPECT_EQ(close(1), "08006");
            EXPECT_EQ(sqlerrmc(ca).substr(0, kTerminated.size()), kTerminated);
        }
        if (c.op == 2) {
            EXPECT_EQ(execute(2), "08006");
            EXPECT_EQ(sqlerrmc(ca).substr(0, kTerminated.size()), kTerminated);
            // Later requests keep the first reason, not libpq's "no connection to the server".
            EXPECT_EQ(prepare(3, "SELECT K FROM T"), "08006");
            EXPECT_EQ(sqlerrmc(ca).substr(0, kTerminated.size()), kTerminated);
        }
        // The work is lost: its COMMIT must not succeed.
        EXPECT_EQ(commit(), "08006");
        EXPECT_EQ(ca.sqlcode, -30080);
        EXPECT_EQ(sqlerrmc(ca).substr(0, kTerminated.size()), kTerminated);
        EXPECT_EQ(rollback(), "00000");
        zbk_connect_reset(&ca);
        EXPECT_EQ(state(ca), "00000");
        EXPECT_EQ(admin_query("SRV1", "SELECT COUNT(*) FROM T"), (Rows{{"0"}}));
    }
}

TEST_F(PgLost, TheCommitOfConnectResetOverAnEndedSessionFails) {
    RT_POSTGRES_ONLY();
    ASSERT_EQ(connect("SRV1"), "00000");
    ASSERT_EQ(immediate("INSERT INTO T (K) VALUES (1)"), "00000");
    terminate_sessions();
    zbk_connect_reset(&ca);
    EXPECT_EQ(state(ca), "08006");
    // The connection has ended all the same.
    EXPECT_EQ(immediate("INSERT INTO T (K) VALUES (1)"), "08003");
    EXPECT_EQ(admin_query("SRV1", "SELECT COUNT(*) FROM T"), (Rows{{"0"}}));
}

TEST_F(PgLost, ARefusedLoginKeepsItsStateAndReason) {
    RT_POSTGRES_ONLY();
    const std::string role = "DBA1@" + db_;
    struct Case {
        const char* name;
        std::string setup;  // as the administrator
        std::string undo;
        const char* state;
        const char* reason;  // the start of SQLERRMC's second token
    };
    const Case cases[] = {
        {"connection limit", "ALTER ROLE \"" + role + "\" CONNECTION LIMIT 0",
         "ALTER ROLE \"" + role + "\" CONNECTION LIMIT -1", "53300",
         "PostgreSQL 53300: too many connections for role"},
        {"database refuses connections",
         "ALTER DATABASE \"" + db_ + "\" WITH ALLOW_CONNECTIONS false",
         "ALTER DATABASE \"" + db_ + "\" WITH ALLOW_CONNECTIONS true", "55000",
         "PostgreSQL 55000: database \""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        admin(c.setup);
        EXPECT_EQ(connect("SRV1"), c.state);
        std::vector<std::string> t = tokens(ca);
        ASSERT_EQ(t.size(), 2u);
        EXPECT_EQ(t[0], "SRV1");
        EXPECT_EQ(t[1].substr(0, std::string(c.reason).size()), c.reason);
        admin(c.undo);
        EXPECT_EQ(connect("SRV1"), "00000");
        zbk_connect_reset(&ca);
    }
    // A wrong password is still the password message.
    EXPECT_EQ(connect("SRV1", "DBA1", "wrong"), "08001");
    EXPECT_EQ(ca.sqlcode, -30082);
    EXPECT_EQ(tokens(ca)[0], "24");
}

TEST_F(PgLost, AnUnreachableClusterNamesLibpqsReason) {
    RT_POSTGRES_ONLY();
    // The server's record pointed at a socket folder where no cluster listens.
    std::string conninfo;
    ASSERT_TRUE(zbk::pg_conninfo(instance(), "SRV1", conninfo).ok());
    std::string host = conninfo.substr(conninfo.find("host=") + 5);
    host = host.substr(0, host.find(' '));
    std::string moved = conninfo;
    moved.replace(moved.find(host), host.size(), "/nonexistent-zbk-socket-dir");
    {
        std::ofstream out(zbk::pg_record(instance(), "SRV1"));
        out << "engine = postgresql\nconninfo = " << moved << "\n";
    }
    EXPECT_EQ(connect("SRV1"), "08001");
    std::vector<std::string> t = tokens(ca);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], "SRV1");
    EXPECT_EQ(t[1].substr(0, 25), "No such file or directory");
    EXPECT_EQ(sqlerrmc(ca).find_first_of("\n\t"), std::string::npos);
    {
        std::ofstream out(zbk::pg_record(instance(), "SRV1"));
        out << "engine = postgresql\nconninfo = " << conninfo << "\n";
    }
}

TEST_F(PgLost, AnUnmappedStateStandsAtTheFrontOfTheText) {
    RT_POSTGRES_ONLY();
    admin_sql("SRV1", "CREATE VIEW V (K) AS SELECT K FROM T");
    ASSERT_EQ(connect("SRV1"), "00000");
    EXPECT_EQ(immediate("DROP TABLE T"), "58004");
    EXPECT_EQ(sqlerrmc(ca).substr(0, 30), "PostgreSQL 2BP01: cannot drop ");
}

// A cluster of the test's own in a temporary folder, for what would disturb the shared one (a
// restart).
class PgPrivate : public PgLost {
protected:
    void SetUp() override {
        if (!on_postgres()) return Runtime::SetUp();
        shared_ = std::getenv("ZBK_TEST_PG");
        dir_ = std::filesystem::temp_directory_path() /
               ("zbk-pgp-" + std::to_string(std::random_device{}()));
        ASSERT_EQ(cluster("start"), 0);
        setenv("ZBK_TEST_PG", dir_.c_str(), 1);
        PgLost::SetUp();
    }
    void TearDown() override {
        if (!on_postgres()) return Runtime::TearDown();
        Runtime::TearDown();
        cluster("stop");
        setenv("ZBK_TEST_PG", shared_.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    int cluster(const std::string& verb) {
        std::string cmd = std::string(ZBK_TEST_PG_SCRIPT) + " " + verb + " " + dir_.string() +
                          " >/dev/null";
        return std::system(cmd.c_str());
    }
    std::string shared_;
    std::filesystem::path dir_;
};

// A COMMIT that went out and whose reply never came: here the server is still at the COMMIT
// (a deferred trigger waits there) when its session is ended or its cluster restarted. Whether
// the server committed is unknown to the runtime, and it says so instead of "rolled back".
TEST_F(PgPrivate, ACommitWithoutItsReplyIsUnknown) {
    RT_POSTGRES_ONLY();
    admin("CREATE FUNCTION public.zbk_wait() RETURNS trigger LANGUAGE plpgsql AS "
          "$$ BEGIN PERFORM pg_sleep(60); RETURN NULL; END $$",
          db_);
    admin("CREATE CONSTRAINT TRIGGER zbk_wait AFTER INSERT ON \"DBA1\".\"T\" DEFERRABLE "
          "INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION public.zbk_wait()",
          db_);
    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "cluster restarted" : "session ended");
        ASSERT_EQ(connect("SRV1"), "00000");
        ASSERT_EQ(immediate("INSERT INTO T (K) VALUES (7)"), "00000");
        std::thread outside([&] {
            std::string waiting = "SELECT count(*) FROM pg_stat_activity WHERE datname = '" + db_ +
                                  "' AND wait_event = 'PgSleep'";
            for (int i = 0; i < 1000 && admin(waiting) != "1"; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (restart) {
                cluster("stop");
                cluster("start");
            } else {
                terminate_sessions();
            }
        });
        EXPECT_EQ(commit(), "08007");
        outside.join();
        EXPECT_EQ(ca.sqlcode, -30081);
        EXPECT_EQ(rollback(), "00000");
        zbk_connect_reset(&ca);
        // It was not: the server ended inside the COMMIT, before its commit record.
        EXPECT_EQ(admin_query("SRV1", "SELECT COUNT(*) FROM T"), (Rows{{"0"}}));
    }
}

}  // namespace
}  // namespace rt
