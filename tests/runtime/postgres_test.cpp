// What only a PostgreSQL server shows: logins checked by PostgreSQL, the dialect's timestamp
// text on both sides of the wire, bytea lengths, cursors fetched in batches, the tool's verbs on
// such servers as psql sees them, and servers of one instance on two clusters at once.
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "fixture.h"
#include "postgres/pg_server.h"

namespace fs = std::filesystem;

namespace rt {
namespace {

// GTEST_SKIP returns from the function it stands in, so each test has to expand this in its own
// body; a helper would skip only itself. It comes first because on other engines SetUp makes no
// PostgreSQL server to connect to.
#define RT_POSTGRES_ONLY() \
    if (!::rt::on_postgres()) GTEST_SKIP() << "PostgreSQL servers only"

// Rows of a query through a plain libpq connection as the cluster's administrator.
Rows psql_rows(const std::string& conninfo, const std::string& sql) {
    Rows rows;
    std::string admin = pg_admin_conninfo();
    // The administrator's name is whatever follows "user=" up to the next blank, or to the end of
    // the text if no blank follows, since substr with npos takes the rest.
    std::string user = admin.substr(admin.find("user=") + 5);
    // The user is put last because libpq lets a later keyword override an earlier one. That keeps
    // the call valid when the caller passes the administrator's own conninfo, which already names
    // a user.
    PGconn* c = PQconnectdb((conninfo + " user=" + user.substr(0, user.find(' '))).c_str());
    EXPECT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    PGresult* r = PQexec(c, sql.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(c);
    for (int i = 0; i < PQntuples(r); ++i) {
        rows.emplace_back();
        // NULL is written as \N, the mark the tool's --tsv output uses, so a NULL and an empty
        // string stay apart in the comparisons.
        for (int j = 0; j < PQnfields(r); ++j)
            rows.back().push_back(PQgetisnull(r, i, j) ? "\\N" : PQgetvalue(r, i, j));
    }
    // The values were copied into strings above; the pointers PQgetvalue returned end with the
    // result here.
    PQclear(r);
    PQfinish(c);
    return rows;
}

// The fixture for tests that go through the runtime's own calls. Its table T has one column for
// each conversion tested: TS for timestamp text, B with at most 4 bytes so that a fifth is an
// error, and C, which is blank padded.
class Postgres : public Runtime {
protected:
    void SetUp() override {
        Runtime::SetUp();
        if (!on_postgres()) return;
        make_server("SRV1", "host");
        admin_sql("SRV1",
                  "CREATE TABLE T (K INTEGER NOT NULL, TS TIMESTAMP, B VARCHAR(4) FOR BIT DATA, "
                  "C CHAR(6))");
    }
};

// Walks good and bad logins through connect, then changes the password and repeats the good one. A
// wrong password and an unknown user must give the same state and code, so the answer does not
// tell which of the two was wrong.
TEST_F(Postgres, PostgresChecksTheLogin) {
    RT_POSTGRES_ONLY();
    struct Case {
        const char* user;
        const char* password;
        const char* state;
        int code;
    };
    const Case cases[] = {
        {"DBA1", "pw1", "00000", 0},
        {"DBA1", "wrong", "08001", -30082},
        {"NOBODY", "pw1", "08001", -30082},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        EXPECT_EQ(connect("SRV1", c.user, c.password), c.state);
        EXPECT_EQ(ca.sqlcode, c.code);
        if (c.code == -30082) {
            EXPECT_EQ(tokens(ca)[0], "24");
        }
        // Run after refused logins too, so each case starts from the unconnected state.
        zbk_connect_reset(&ca);
    }
    // A changed password takes effect; the old one is refused.
    ASSERT_TRUE(zbk::admin::set_user(instance(), "SRV1", "DBA1", "new-pw").ok());
    EXPECT_EQ(connect("SRV1", "DBA1", "pw1"), "08001");
    EXPECT_EQ(connect("SRV1", "DBA1", "new-pw"), "00000");
    zbk_connect_reset(&ca);
    // A server whose cluster is not there: 08001 without reason 24.
    std::ofstream(instance() / "servers" / "GONE.pg")
        << "engine = postgresql\nconninfo = host=" << (instance() / "nosock").string()
        << " dbname=gone\n";
    // The record written above points at a folder that was never created, so no login takes place.
    // The code is therefore -1013, where a refused password gives -30082 under the same state
    // 08001.
    EXPECT_EQ(connect("GONE"), "08001");
    EXPECT_EQ(ca.sqlcode, -1013);
    fs::remove(instance() / "servers" / "GONE.pg");
}

// Sends timestamps as host values and as literals, reads them back, compares with one and then
// tries malformed ones. The dialect writes '-' between date and time and '.' inside the time,
// where PostgreSQL writes a blank and ':', so both directions need a conversion.
TEST_F(Postgres, TimestampsTravelInTheDialectsForm) {
    RT_POSTGRES_ONLY();
    ASSERT_EQ(connect("SRV1"), "00000");
    // 26 characters and the terminating zero make 27, the size that char_value is given below.
    char ts[27] = "2024-02-29-23.59.58.000100";
    ASSERT_EQ(prepare(1, "INSERT INTO T (K, TS) VALUES (1, ?)"), "00000");
    ASSERT_EQ(execute(1, {char_value(ts, sizeof ts)}), "00000");
    EXPECT_EQ(immediate("INSERT INTO T (K, TS) VALUES (2, '2024-03-01-00.00.00.000000')"), "00000");
    EXPECT_EQ(query("SELECT K, TS FROM T ORDER BY K", 2),
              (Rows{{"1", "2024-02-29-23.59.58.000100"}, {"2", "2024-03-01-00.00.00.000000"}}));
    // Host values compare in the same form.
    ASSERT_EQ(prepare(2, "SELECT K FROM T WHERE TS < ?"), "00000");
    // The bound equals the timestamp of row 2, so the strict comparison leaves row 1 alone: the
    // first fetch gives 1 and the second 02000.
    char bound[27] = "2024-03-01-00.00.00.000000";
    ASSERT_EQ(open(2, {char_value(bound, sizeof bound)}), "00000");
    int32_t k = 0;
    EXPECT_EQ(fetch(2, {int_value(&k)}), "00000");
    EXPECT_EQ(k, 1);
    EXPECT_EQ(fetch(2, {int_value(&k)}), "02000");
    EXPECT_EQ(close(2), "00000");
    // Malformed host values and literals: 22007, and the unit of work goes on.
    for (const char* bad : {"2024-02-30-00.00.00.000000", "2024-01-01 00:00:00.000000", "soon"}) {
        // The three values fail for different reasons: a day that February lacks, a form that
        // PostgreSQL itself would accept but the dialect does not, and plain text. The buffer has
        // room for the longest of them.
        char v[40];
        std::snprintf(v, sizeof v, "%s", bad);
        EXPECT_EQ(execute(1, {char_value(v, sizeof v)}), "22007") << bad;
    }
    EXPECT_EQ(immediate("INSERT INTO T (K, TS) VALUES (3, '2024-13-01-00.00.00.000000')"), "22007");
    // Still the two rows from the start: no failed INSERT left a row, and the unit of work was
    // still usable. A plain PostgreSQL transaction would refuse every statement after its first
    // error until it was rolled back.
    EXPECT_EQ(query("SELECT COUNT(*) FROM T", 1), (Rows{{"2"}}));
    // CURRENT TIMESTAMP in a statement and as a default.
    Rows now = query("SELECT CURRENT TIMESTAMP FROM T WHERE K = 1", 1);
    ASSERT_EQ(now.size(), 1u);
    // Length and separators are checked because the value itself changes with each run. Offset 10
    // is the mark after yyyy-mm-dd and offset 13 the one after the hour.
    EXPECT_EQ(now[0][0].size(), 26u);
    EXPECT_EQ(now[0][0][10], '-');
    EXPECT_EQ(now[0][0][13], '.');
}

TEST_F(Postgres, BytesKeepTheirLengthAndValue) {
    RT_POSTGRES_ONLY();
    ASSERT_EQ(connect("SRV1"), "00000");
    EXPECT_EQ(immediate("INSERT INTO T (K, B) VALUES (1, X'00FF10')"), "00000");
    // Five bytes for a column of four: the value is refused with 22001 and not cut.
    EXPECT_EQ(immediate("INSERT INTO T (K, B) VALUES (2, X'0001020304')"), "22001");
    // A ZBK_LBYTES value is a 2-byte length followed by the bytes, so the buffer is 2 larger than
    // the data. memcpy writes and reads the length because a char array need not be aligned for
    // int16_t.
    char raw[2 + 4];
    int16_t len = 4;
    std::memcpy(raw, &len, 2);
    // The zero in the middle would end a C string, and 0xFE never occurs in UTF-8, so the value
    // survives only if it is handled as bytes throughout.
    std::memcpy(raw + 2, "\x01\x00\x7f\xfe", 4);
    ASSERT_EQ(prepare(1, "INSERT INTO T (K, B) VALUES (3, ?)"), "00000");
    ASSERT_EQ(execute(1, {zbk_value{ZBK_LBYTES, 4, raw, nullptr}}), "00000");
    ASSERT_EQ(prepare(2, "SELECT B FROM T WHERE K = 3"), "00000");
    ASSERT_EQ(open(2), "00000");
    // There is room for 8 bytes while the value has 4, so the length that comes back must be that
    // of the value and not that of the buffer.
    char back[2 + 8] = {};
    ASSERT_EQ(fetch(2, {zbk_value{ZBK_LBYTES, 8, back, nullptr}}), "00000");
    int16_t got = 0;
    std::memcpy(&got, back, 2);
    EXPECT_EQ(got, 4);
    // The length is given to both strings; without it each would stop at the zero byte after the
    // first character.
    EXPECT_EQ(std::string(back + 2, 4), std::string("\x01\x00\x7f\xfe", 4));
}

// Cursors are fetched in batches: two open at once over more rows than a batch holds each see
// every row, and COMMIT closes both.
TEST_F(Postgres, SeveralCursorsOverManyRows) {
    RT_POSTGRES_ONLY();
    ASSERT_EQ(connect("SRV1"), "00000");
    ASSERT_EQ(prepare(1, "INSERT INTO T (K, C) VALUES (?, 'x')"), "00000");
    const int n = 700;
    for (int32_t i = 0; i < n; ++i) ASSERT_EQ(execute(1, {int_value(&i)}), "00000");
    ASSERT_EQ(prepare(2, "SELECT K FROM T ORDER BY K"), "00000");
    ASSERT_EQ(prepare(3, "SELECT K FROM T ORDER BY K DESC"), "00000");
    ASSERT_EQ(open(2), "00000");
    ASSERT_EQ(open(3), "00000");
    int32_t up = -1, down = -1;
    int seen = 0;
    // The fetches alternate, so rows mixed up between the two cursors would show at once. With 700
    // rows the first pass expects 0 and 699, the last 699 and 0.
    while (fetch(2, {int_value(&up)}) == "00000") {
        ASSERT_EQ(fetch(3, {int_value(&down)}), "00000");
        ASSERT_EQ(up, seen);
        ASSERT_EQ(down, n - 1 - seen);
        ++seen;
    }
    // The loop ends on any state but 00000, an error included; the count proves that it ended
    // after the last row.
    EXPECT_EQ(seen, n);
    // Reading to the end does not close a cursor, so a second open is refused with 24502 until the
    // COMMIT below.
    ASSERT_EQ(open(2), "24502");
    ASSERT_EQ(commit(), "00000");
    EXPECT_EQ(fetch(3, {int_value(&down)}), "24501");
    EXPECT_EQ(open(2), "00000") << "a statement survives COMMIT";
}

// The fixture for the command line tool. It makes no server of its own; the tests create and drop
// theirs with the tool's verbs, run against the fixture's instance.
class PgTool : public Runtime {
protected:
    Proc zbk(const std::vector<std::string>& args, const std::string& input = "") {
        return run_tool(instance(), args, input);
    }
};

// Takes one server through create, user, list, sql and drop on each platform. Every pass uses the
// same name and database, so it also relies on the drop of the pass before it having removed both.
TEST_F(PgTool, ServersOfEachPlatformAsPsqlSeesThem) {
    RT_POSTGRES_ONLY();
    fs::path pw = instance().parent_path() / "pw";
    std::ofstream(pw) << "tool-pw\n";
    for (const char* platform : {"host", "midrange", "workstation"}) {
        SCOPED_TRACE(platform);
        const std::string conninfo = pg_server_conninfo("TOOL");
        ASSERT_EQ(zbk({"create", "TOOL", "--platform", platform, "--engine", "postgresql",
                       "--conninfo", conninfo})
                      .exit_code,
                  0);
        EXPECT_EQ(zbk({"user", "TOOL", "APP", "--password-file", pw.string()}).exit_code, 0);
        Proc list = zbk({"list"});
        EXPECT_NE(list.out.find("postgresql  " + conninfo), std::string::npos) << list.out;
        fs::path file = instance().parent_path() / "script.sql";
        // The script starts with a comment and has a statement that runs over two lines, so it
        // must be split at the semicolons and not at line ends.
        std::ofstream(file) << "-- a table and its rows\n"
                               "CREATE TABLE T (K CHAR(3), N INTEGER, TS TIMESTAMP);\n"
                               "INSERT INTO T VALUES ('ab', 7, '2024-05-06-07.08.09.123456'),\n"
                               "  ('cd', NULL, NULL);\n";
        Proc script = zbk({"sql", "TOOL", "--user", "APP", "-f", file.string()});
        EXPECT_EQ(script.exit_code, 0) << script.err;
        Proc tsv = zbk(
            {"sql", "TOOL", "--user", "APP", "--tsv", "SELECT K, N, TS FROM T ORDER BY K"});
        // CHAR(3) pads 'ab' to three characters, and both NULLs come out as \N.
        EXPECT_EQ(tsv.out, "ab \t7\t2024-05-06-07.08.09.123456\ncd \t\\N\t\\N\n") << tsv.err;
        // The unqualified T of the script is found in schema "APP", the user's name, with
        // upper-case names that need quotes in PostgreSQL. The timestamp is a real one there and
        // shows in PostgreSQL's form.
        EXPECT_EQ(psql_rows(conninfo, "SELECT \"K\", \"N\", \"TS\" FROM \"APP\".\"T\" ORDER BY 1"),
                  (Rows{{"ab ", "7", "2024-05-06 07:08:09.123456"}, {"cd ", "\\N", "\\N"}}));
        // The record holds where the database is, never a password.
        std::ifstream rec(instance() / "servers" / "TOOL.pg");
        std::stringstream text;
        text << rec.rdbuf();
        EXPECT_EQ(text.str().find("tool-pw"), std::string::npos);
        EXPECT_EQ(zbk({"drop", "TOOL"}).exit_code, 0);
        // Takes everything after "dbname=", which relies on the database being the last keyword of
        // the conninfo.
        std::string db = conninfo.substr(conninfo.find("dbname=") + 7);
        EXPECT_EQ(psql_rows(pg_admin_conninfo(),
                            "SELECT count(*) FROM pg_database WHERE datname = '" + db + "'"),
                  (Rows{{"0"}}));
        EXPECT_FALSE(fs::exists(instance() / "servers" / "TOOL.pg"));
    }
    Proc with_password = zbk({"create", "BAD", "--platform", "host", "--engine", "postgresql",
                              "--conninfo", pg_server_conninfo("BAD") + " password=secret"});
    // A password in the conninfo is refused with 22023 and exit code 1. Leaving out --conninfo
    // altogether gives exit code 2 below.
    EXPECT_EQ(with_password.exit_code, 1);
    EXPECT_NE(with_password.err.find("22023"), std::string::npos) << with_password.err;
    EXPECT_EQ(zbk({"create", "BAD", "--platform", "host", "--engine", "postgresql"}).exit_code, 2);
}

// Runs statements through a plain libpq connection as the cluster's administrator.
void psql_exec(const std::string& sql) {
    PGconn* c = PQconnectdb(pg_admin_conninfo().c_str());
    // ASSERT leaves only this function, so the calling test goes on after a failed connection.
    // Statements that return rows fail the check below, which accepts PGRES_COMMAND_OK alone.
    ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    PGresult* r = PQexec(c, sql.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
}

// An administrator with CREATEDB and CREATEROLE that is no member of the owner role: the create
// stops at the step that needs the membership, names it, and drops the database it made (the
// owner role was there before, so it stays). Granted the membership, the same create succeeds.
TEST_F(PgTool, FailedCreateUndoesWhatItMade) {
    RT_POSTGRES_ONLY();
    // Roles belong to the whole cluster and not to one database, so the process number keeps the
    // name apart from that of another run on the same cluster.
    const std::string admin = "zbk_lim_" + std::to_string(getpid());
    const std::string conninfo = pg_server_conninfo("LIM");
    const std::string db = conninfo.substr(conninfo.find("dbname=") + 7);
    const std::string owner = db + "_owner";
    psql_exec("CREATE ROLE " + admin + " LOGIN CREATEDB CREATEROLE PASSWORD 'lim-pw'");
    // Made by the cluster's administrator and not by the limited one, so the limited one has no
    // membership in it.
    psql_exec("CREATE ROLE " + owner + " NOLOGIN");
    fs::path pgpass = instance().parent_path() / "pgpass";
    std::ofstream(pgpass) << "*:*:*:" << admin << ":lim-pw\n";
    // libpq ignores a password file that group or others may read; without this the limited
    // administrator could not log in.
    fs::permissions(pgpass, fs::perms::owner_read | fs::perms::owner_write);
    const std::map<std::string, std::string> env = {{"PGPASSFILE", pgpass.string()}};
    auto tool = [&](const std::vector<std::string>& args) {
        return run_tool(instance(), args, "", env);
    };
    ASSERT_EQ(tool({"config", "pg_admin", "user=" + admin}).exit_code, 0);
    const std::vector<std::string> create = {"create",   "LIM",        "--platform", "host",
                                             "--engine", "postgresql", "--conninfo", conninfo};
    // Counts through the cluster's administrator, so the answer does not depend on what the
    // limited role may do.
    auto databases = [&] {
        return psql_rows(pg_admin_conninfo(),
                         "SELECT count(*) FROM pg_database WHERE datname = '" + db + "'");
    };

    Proc failed = tool(create);
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_NE(failed.err.find("42501"), std::string::npos) << failed.err;
    // The message has to give the GRANT ready to run; further down the test grants that same
    // membership and repeats the create.
    EXPECT_NE(failed.err.find("GRANT \"" + owner + "\" TO \"" + admin + "\""), std::string::npos)
        << failed.err;
    EXPECT_NE(failed.err.find("the database " + db + " it made were dropped again"),
              std::string::npos)
        << failed.err;
    EXPECT_EQ(databases(), (Rows{{"0"}}));
    EXPECT_EQ(psql_rows(pg_admin_conninfo(),
                        "SELECT count(*) FROM pg_roles WHERE rolname = '" + owner + "'"),
              (Rows{{"1"}}))
        << "the owner role was not this create's to drop";
    EXPECT_FALSE(fs::exists(instance() / "servers" / "LIM.pg"));

    psql_exec("GRANT " + owner + " TO " + admin);
    Proc retry = tool(create);
    EXPECT_EQ(retry.exit_code, 0) << retry.err;
    EXPECT_EQ(databases(), (Rows{{"1"}}));
    Proc list = tool({"list"});
    EXPECT_NE(list.out.find("LIM       host         HVQ05010  postgresql"), std::string::npos)
        << list.out << list.err;
    EXPECT_EQ(tool({"drop", "LIM"}).exit_code, 0);
    EXPECT_EQ(databases(), (Rows{{"0"}}));
    // IF EXISTS lets this pass whether or not the tool's drop has already removed the owner role.
    psql_exec("DROP ROLE IF EXISTS " + owner);
    // Comes after the database is gone, since PostgreSQL does not drop a role that still owns
    // something.
    psql_exec("DROP ROLE " + admin);
}

// Two clusters at once, each on its own socket, hold servers of one instance.
TEST_F(PgTool, TwoClustersAtOnce) {
    RT_POSTGRES_ONLY();
    // The path of a Unix socket is limited to about a hundred bytes, so the folder sits directly
    // under /tmp.
    fs::path second = fs::path("/tmp") / ("zbk-pg2-" + std::to_string(getpid()));
    std::string start = std::string(ZBK_TEST_PG_SCRIPT) + " fresh " + second.string() +
                        " >/dev/null";
    ASSERT_EQ(std::system(start.c_str()), 0);
    ASSERT_EQ(zbk({"create", "ONE", "--platform", "host", "--engine", "postgresql", "--conninfo",
                   pg_server_conninfo("ONE")})
                  .exit_code,
              0);
    Proc two = zbk({"create", "TWO", "--platform", "midrange", "--engine", "postgresql",
                    "--conninfo", "host=" + (second / "sock").string() + " dbname=two"});
    EXPECT_EQ(two.exit_code, 0) << two.err;
    for (const char* server : {"ONE", "TWO"}) {
        // The two queries name the catalogs of different platforms. Each server answers just one
        // of them and the other prints nothing, so the joined output is a single line with the
        // server's name.
        Proc r = zbk({"sql", server, "--tsv",
                      "SELECT CURRENT SERVER FROM SYSQMX.SYSTABLES "
                      "WHERE NAME = 'SYSTABLES'"});
        Proc m = zbk({"sql", server, "--tsv",
                      "SELECT CURRENT SERVER FROM MRSYS.SYSTABLES "
                      "WHERE NAME = 'SYSTABLES'"});
        EXPECT_EQ(r.out + m.out, std::string(server) + "\n") << r.err << m.err;
    }
    // The drop needs the second cluster running, so it comes before the stop, and the folder goes
    // last.
    EXPECT_EQ(zbk({"drop", "TWO"}).exit_code, 0);
    std::string stop = std::string(ZBK_TEST_PG_SCRIPT) + " stop " + second.string();
    std::system(stop.c_str());
    fs::remove_all(second);
}

}  // namespace
}  // namespace rt
