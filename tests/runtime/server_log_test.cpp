// Server files keep their commits in a write-ahead log: new files are made so, older files are
// converted when the runtime opens them, another program (the engine's own shell, here its
// library) still reads them beside the runtime and writes them with the runtime's value check
// loaded, tables of an earlier build keep their checks, and the lock waits that remain end in
// 57033.
#include <sqlite3.h>

#include "fixture.h"

namespace rt {
namespace {

// About SQLite server files and their write-ahead log: skipped on PostgreSQL.
class ServerLog : public Runtime {
protected:
    void SetUp() override {
        RT_SQLITE_ONLY();
        Runtime::SetUp();
    }
    std::filesystem::path file(const std::string& server) {
        return instance() / "servers" / (server + ".db");
    }
    // Turns a server back into a file with a rollback journal, as files were made before.
    void make_old_server(const std::string& server) {
        make_server(server);
        OtherProgram o(file(server));
        ASSERT_EQ(o.one("PRAGMA journal_mode = DELETE"), "delete");
    }
};

TEST_F(ServerLog, NewFilesUseTheLogAndOlderFilesAreConvertedOnConnect) {
    make_server("NEW");
    EXPECT_EQ(OtherProgram(file("NEW")).one("PRAGMA journal_mode"), "wal");

    make_server("OLD");
    admin_sql("OLD", "CREATE TABLE T (K CHAR(4) NOT NULL); INSERT INTO T VALUES ('a');");
    {
        OtherProgram o(file("OLD"));
        ASSERT_EQ(o.one("PRAGMA journal_mode = DELETE"), "delete");
    }
    ASSERT_EQ(connect("OLD"), "00000");
    EXPECT_EQ(OtherProgram(file("OLD")).one("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(query("SELECT K FROM T", 1), (Rows{{"a   "}}));
}

TEST_F(ServerLog, AnotherProgramReadsAndWritesBesideTheRuntime) {
    make_server("SRV1");
    admin_sql("SRV1", "CREATE TABLE T (K CHAR(4) NOT NULL, N SMALLINT)");
    ASSERT_EQ(connect("SRV1"), "00000");
    ASSERT_EQ(immediate("INSERT INTO T (K, N) VALUES ('rt', 1)"), "00000");
    OtherProgram o(file("SRV1"), OtherProgram::kPlain);
    EXPECT_EQ(o.one("SELECT count(*) FROM \"DBA1.T\""), "0");  // not committed yet
    ASSERT_EQ(commit(), "00000");
    EXPECT_EQ(o.one("SELECT K FROM \"DBA1.T\""), "rt");
    // Without the runtime's value check the other program reads but cannot write the table: its
    // checks call a function it does not know.
    EXPECT_EQ(o.one("INSERT INTO \"DBA1.T\" VALUES ('sh', 2)"), "unknown function: zbk_vc()");
    EXPECT_EQ(o.one("UPDATE \"DBA1.T\" SET N = 5"), "unknown function: zbk_vc()");
    // With the extension loaded its writes are held to the same checks, also with the schema
    // not trusted, and the runtime sees them.
    ASSERT_EQ(o.load_value_check(), "");
    ASSERT_EQ(o.one("PRAGMA trusted_schema = OFF"), "");
    EXPECT_EQ(o.one("INSERT INTO \"DBA1.T\" VALUES ('sh', 2)"), "");
    EXPECT_EQ(o.one("INSERT INTO \"DBA1.T\" VALUES ('toolong', 3)"),
              "CHECK constraint failed: zbk_len_K");
    EXPECT_EQ(o.one("UPDATE \"DBA1.T\" SET N = 40000"), "CHECK constraint failed: zbk_range_N");
    EXPECT_EQ(query("SELECT K, N FROM T ORDER BY N", 2), (Rows{{"rt  ", "1"}, {"sh  ", "2"}}));
}

// A file made by an earlier build holds its tables' checks in SQL: the runtime reads and writes
// those tables as before, failing each value with the same state, and a table it makes there
// calls the function.
TEST_F(ServerLog, TablesWithTheChecksOfAnEarlierBuildKeepWorking) {
    make_server("SRV1");
    {
        OtherProgram o(file("SRV1"), OtherProgram::kPlain);
        ASSERT_EQ(
            o.one(
                R"(CREATE TABLE "DBA1.OLD" ()"
                R"("K" CHAR(4) COLLATE RTRIM NOT NULL CONSTRAINT "zbk_len_K" CHECK (length(rtrim("K")) <= 4), )"
                R"("N" SMALLINT CONSTRAINT "zbk_range_N" CHECK ("N" BETWEEN -32768 AND 32767 AND "N" = CAST("N" AS INT)), )"
                R"("TS" TIMESTAMP CONSTRAINT "zbk_ts_TS" CHECK ("TS" < x'' AND "TS" GLOB coalesce(strftime('%Y-%m-%d-%H.[0-5][0-9].[0-5][0-9].[0-9][0-9][0-9][0-9][0-9][0-9]', substr("TS", 1, 10), substr("TS", 12, 2) || ' hours'), '[]'))))"),
            "");
        ASSERT_EQ(o.one("INSERT INTO \"DBA1.OLD\" VALUES ('a', 1, NULL)"), "");
    }
    ASSERT_EQ(connect("SRV1"), "00000");
    EXPECT_EQ(immediate("INSERT INTO OLD VALUES ('b', 2, '2024-02-29-23.59.59.000000')"), "00000");
    EXPECT_EQ(immediate("INSERT INTO OLD (K) VALUES ('toolong')"), "22001");
    EXPECT_EQ(tokens(ca)[0], "K");
    EXPECT_EQ(immediate("UPDATE OLD SET N = 40000"), "22003");
    EXPECT_EQ(immediate("INSERT INTO OLD VALUES ('c', 3, '2023-02-29-10.00.00.000000')"), "22007");
    EXPECT_EQ(immediate("CREATE TABLE NEW (K CHAR(4))"), "00000");
    EXPECT_EQ(immediate("INSERT INTO NEW SELECT K FROM OLD"), "00000");
    ASSERT_EQ(commit(), "00000");
    EXPECT_EQ(query("SELECT K, N, TS FROM OLD ORDER BY K", 3),
              (Rows{{"a   ", "1", "\\N"}, {"b   ", "2", "2024-02-29-23.59.59.000000"}}));
    ASSERT_EQ(commit(), "00000");
    OtherProgram o(file("SRV1"), OtherProgram::kPlain);
    EXPECT_EQ(o.one("SELECT sql LIKE '%zbk_vc(''CHAR(4)'', \"K\")%' FROM sqlite_schema WHERE "
                    "name = 'DBA1.NEW'"),
              "1");
    // A plain program still writes the earlier build's table, held to its checks in SQL.
    EXPECT_EQ(o.one("INSERT INTO \"DBA1.OLD\" (K) VALUES ('sh')"), "");
    EXPECT_EQ(o.one("INSERT INTO \"DBA1.OLD\" (K) VALUES ('toolong')"),
              "CHECK constraint failed: zbk_len_K");
}

TEST_F(ServerLog, LockWaitsThatRemainEndIn57033) {
    // A writer of another program no longer keeps the runtime from connecting, but a unit of
    // work waits for it (it takes the write lock at its start) until the lock timeout.
    make_server("SRV1");
    admin_sql("SRV1", "CREATE TABLE T (K CHAR(4) NOT NULL); INSERT INTO T VALUES ('a');");
    OtherProgram writer(file("SRV1"));
    ASSERT_EQ(writer.one("BEGIN IMMEDIATE"), "");
    ASSERT_EQ(writer.one("INSERT INTO \"DBA1.T\" VALUES ('w')"), "");
    ASSERT_EQ(connect("SRV1"), "00000");
    EXPECT_EQ(prepare(1, "SELECT K FROM T"), "57033");
    EXPECT_EQ(tokens(ca)[0], "SRV1");
    // The admin tool's script of queries takes no lock and reads beside the writer.
    EXPECT_EQ(admin_query("SRV1", "SELECT K FROM T"), (Rows{{"a   "}}));
    EXPECT_EQ(immediate("INSERT INTO T (K) VALUES ('b')"), "57033");
    rollback();
    ASSERT_EQ(writer.one("COMMIT"), "");
    // A unit of work that has read holds the lock: the other program cannot change what it
    // read before it writes on that reading.
    EXPECT_EQ(prepare(1, "SELECT K FROM T"), "00000");
    ASSERT_EQ(writer.one("INSERT INTO \"DBA1.T\" VALUES ('x')"), "database is locked");
    EXPECT_EQ(immediate("INSERT INTO T (K) VALUES ('b')"), "00000");
    ASSERT_EQ(commit(), "00000");
    EXPECT_EQ(query("SELECT K FROM T ORDER BY K", 1), (Rows{{"a   "}, {"b   "}, {"w   "}}));
    zbk_connect_reset(&ca);
    // A file still to be converted needs to be free of other connections: held, CONNECT waits
    // for it and fails.
    make_old_server("OLD");
    OtherProgram holder(file("OLD"));
    ASSERT_EQ(holder.one("BEGIN EXCLUSIVE"), "");
    EXPECT_EQ(connect("OLD"), "57033");
    ASSERT_EQ(holder.one("ROLLBACK"), "");
    EXPECT_EQ(connect("OLD"), "00000");
}

}  // namespace
}  // namespace rt
