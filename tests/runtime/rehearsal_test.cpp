// Rehearsal on a real server: units of work keep their meaning inside the one transaction, a
// switch keeps each server's work, a server under two names is one connection, the comparison
// lists what changed against the first state, and nothing is ever committed.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "fixture.h"

namespace rt {
namespace {

// ctx is the vector that end() puts into the sink. Both callbacks append to it, so the order of
// the calls is part of what the tests compare.
void collect_server(void* ctx, const char* server) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(std::string("server ") + server);
}

// Makes one line per change, such as "SRV1 DBA1.T table changed 3 4". A negative count stands for
// a side on which the object does not exist and is written "-", as in "created - 2".
void collect_change(void* ctx, const zbk_change* c) {
    auto rows = [](int64_t n) { return n < 0 ? std::string("-") : std::to_string(n); };
    static_cast<std::vector<std::string>*>(ctx)->push_back(
        std::string(c->server) + " " + c->object + " " + c->type + " " + c->change + " " +
        rows(c->rows_before) + " " + rows(c->rows_after));
}

// Each test starts inside a rehearsal over two servers with the same three rows. The tests work
// through the runtime's connection, look at the committed state through admin_query, and call
// end() for the list of changes.
class Rehearsal : public Runtime {
protected:
    void SetUp() override {
        Runtime::SetUp();
        for (const char* s : {"SRV1", "SRV2"}) {
            make_server(s);
            admin_sql(s, "CREATE TABLE DBA1.T (K CHAR(4) NOT NULL PRIMARY KEY, N INTEGER);"
                         "CREATE VIEW DBA1.TV (K) AS SELECT K FROM DBA1.T;"
                         "INSERT INTO DBA1.T (K, N) VALUES ('a', 1), ('b', 2), ('c', 3);");
        }
        // The tables are filled before this, so three rows are the first state that changes are
        // measured against. It also has to precede the first connect, after which a rehearsal is
        // refused with 08002.
        zbk_rehearse_begin(&ca);
        ASSERT_EQ(state(ca), "00000");
    }
    void TearDown() override {
        end();
        Runtime::TearDown();
    }
    // Ends the rehearsal (once); the servers and changes it handed over.
    std::vector<std::string> end() {
        std::vector<std::string> out;
        // A test may end the rehearsal itself and TearDown calls this again; the second call does
        // nothing and returns an empty list.
        if (ended_) return out;
        ended_ = true;
        zbk_rehearsal_sink sink{&out, collect_server, collect_change};
        zbk_rehearse_end(&ca, &sink);
        // The state is saved at once because ca is reused by the next call.
        end_state_ = state(ca);
        return out;
    }
    // Reads through a connection of its own, so it sees committed rows only, while count() below
    // sees the work of the rehearsal.
    size_t committed_rows(const std::string& server) {
        return admin_query(server, "SELECT K FROM DBA1.T").size();
    }
    std::string count() {
        Rows r = query("SELECT COUNT(*) FROM T", 1);
        return r.empty() ? "" : r[0][0];
    }
    bool ended_ = false;
    std::string end_state_;
};

TEST_F(Rehearsal, UnitsOfWorkKeepTheirMeaningAndNothingIsCommitted) {
    ASSERT_EQ(connect("SRV1"), "00000");
    EXPECT_EQ(immediate("INSERT INTO T (K, N) VALUES ('d', 4)"), "00000");
    // a failing statement undoes itself only
    EXPECT_EQ(immediate("INSERT INTO T (K, N) VALUES ('e', 5), ('a', 9)"), "23505");
    // The INSERT of 'd' is still uncommitted, so the switch is refused; after the COMMIT it is
    // allowed.
    EXPECT_EQ(connect("SRV2"), "0A001") << "work since the last COMMIT is open";
    EXPECT_EQ(commit(), "00000");
    // The rollback returns to the COMMIT before it and not to the start of the rehearsal: 'a' is
    // back and 'd' stays, which makes 3 + 1 = 4 rows.
    EXPECT_EQ(immediate("DELETE FROM T WHERE K = 'a'"), "00000");
    EXPECT_EQ(rollback(), "00000");
    EXPECT_EQ(count(), "4");
    EXPECT_EQ(committed_rows("SRV1"), 3u) << "another connection sees nothing";

    // a switch: statements and cursors end, the server's work stays
    ASSERT_EQ(prepare(5, "SELECT K FROM T ORDER BY K"), "00000");
    ASSERT_EQ(open(5), "00000");
    EXPECT_EQ(commit(), "00000");
    ASSERT_EQ(connect("SRV2"), "00000");
    EXPECT_EQ(immediate("UPDATE T SET N = 7 WHERE K = 'b'"), "00000");
    zbk_connect_reset(&ca);
    EXPECT_EQ(state(ca), "00000");
    ASSERT_EQ(connect("SRV1"), "00000");
    EXPECT_EQ(open(5), "26501") << "prepared statements end with the switch";
    EXPECT_EQ(count(), "4") << "the first server's work is still there";
    // CONNECT TO the server already connected is a switch too
    ASSERT_EQ(prepare(5, "SELECT K FROM T"), "00000");
    EXPECT_EQ(commit(), "00000");
    ASSERT_EQ(connect("SRV1"), "00000");
    EXPECT_EQ(open(5), "26501");
    // an UPDATE that leaves its row as it was changes nothing
    ASSERT_EQ(connect("SRV2"), "00000");
    // N of 'b' is 2 at the end as it was at the start, though an earlier unit of work set it to 7.
    // SRV2 is therefore listed below without a change.
    EXPECT_EQ(immediate("UPDATE T SET N = 2 WHERE K = 'b'"), "00000");
    EXPECT_EQ(commit(), "00000");
    // the last unit of work, never committed, is not a change
    ASSERT_EQ(connect("SRV1"), "00000");
    EXPECT_EQ(immediate("DELETE FROM T"), "00000");

    // T goes from 3 to 4 rows: the uncommitted DELETE of all rows does not count. The view TV,
    // which reads T, gets no line since its definition is the same.
    EXPECT_EQ(end(), (std::vector<std::string>{"server SRV1", "SRV1 DBA1.T table changed 3 4",
                                               "server SRV2"}));
    EXPECT_EQ(end_state_, "00000");
    EXPECT_EQ(committed_rows("SRV1"), 3u);
    EXPECT_EQ(admin_query("SRV2", "SELECT N FROM DBA1.T WHERE K = 'b'"), (Rows{{"2"}}));
}

// Failures first in a unit of work, after a change, and while a cursor is open: each undoes
// only itself, the cursor reads on and the changes before stay.
TEST_F(Rehearsal, AFailingStatementUndoesOnlyItself) {
    ASSERT_EQ(connect("SRV1"), "00000");
    // CHAR(4) and the terminating zero. Shorter keys come back padded, hence "a   " with three
    // blanks.
    char k[5];
    auto next = [&] {
        EXPECT_EQ(fetch(2, {char_value(k, sizeof k)}), "00000");
        return std::string(k);
    };
    EXPECT_EQ(prepare(1, "SELECT A FROM NOPE"), "42704");
    EXPECT_EQ(immediate("INSERT INTO T (K, N) VALUES ('d', 4)"), "00000");
    EXPECT_EQ(prepare(1, "SELECT A FROM NOPE"), "42704");
    EXPECT_EQ(immediate("INSERT INTO T (K, N) VALUES ('a', 9)"), "23505");
    ASSERT_EQ(prepare(2, "SELECT K FROM T ORDER BY K"), "00000");
    ASSERT_EQ(open(2), "00000");
    EXPECT_EQ(next(), "a   ");
    // Fails between two fetches of an open cursor. The next fetch must give 'b', so undoing the
    // failed statement may neither close the cursor nor move it.
    EXPECT_EQ(immediate("INSERT INTO T (K, N) VALUES ('b', 9)"), "23505");
    EXPECT_EQ(prepare(3, "SELECT A FROM NOPE"), "42704");
    EXPECT_EQ(next(), "b   ");
    EXPECT_EQ(immediate("INSERT INTO T (K, N) VALUES ('e', 5)"), "00000");
    EXPECT_EQ(immediate("INSERT INTO T (K, N) VALUES ('c', 9)"), "23505");
    EXPECT_EQ(next(), "c   ");
    EXPECT_EQ(close(2), "00000");
    // The three first rows with 'd' and 'e'; the duplicates of 'a', 'b' and 'c' left nothing.
    EXPECT_EQ(count(), "5");
    EXPECT_EQ(commit(), "00000");
    // The same failure as the first statement after a COMMIT, with no earlier change in its unit
    // of work. The count stays 5.
    EXPECT_EQ(immediate("INSERT INTO T (K, N) VALUES ('a', 9)"), "23505");
    EXPECT_EQ(count(), "5");
    EXPECT_EQ(end(), (std::vector<std::string>{"server SRV1", "SRV1 DBA1.T table changed 3 5"}));
}

TEST_F(Rehearsal, DefinitionsComeBackAndTheCatalogFollowsRollbacks) {
    ASSERT_EQ(connect("SRV1"), "00000");
    // The query is run after the create, after the rollback and after the final commit, and must
    // give 1, 0 and 1.
    const std::string in_catalog =
        "SELECT COUNT(*) FROM SYSQMX.SYSTABLES WHERE CREATOR = 'DBA1' AND NAME = 'NEW1'";
    EXPECT_EQ(immediate("CREATE TABLE NEW1 (A INTEGER)"), "00000");
    EXPECT_EQ(query(in_catalog, 1), (Rows{{"1"}}));
    EXPECT_EQ(rollback(), "00000");
    EXPECT_EQ(query(in_catalog, 1), (Rows{{"0"}})) << "the catalog after a rollback";
    EXPECT_EQ(prepare(1, "SELECT A FROM NEW1"), "42704");
    EXPECT_EQ(immediate("CREATE TABLE NEW1 (A INTEGER)"), "00000");
    EXPECT_EQ(immediate("INSERT INTO NEW1 (A) VALUES (1), (2)"), "00000");
    // A view gives way to a table of the same name. The comparison reports this as two changes,
    // "dropped 3 -" and "created - 0", and not as one changed object.
    EXPECT_EQ(immediate("DROP VIEW TV"), "00000");
    EXPECT_EQ(immediate("CREATE TABLE TV (K CHAR(4))"), "00000");
    // An index changes the table without touching its rows, so T is reported as changed with 3
    // rows on both sides.
    EXPECT_EQ(immediate("CREATE INDEX DBA1.TX ON DBA1.T (N)"), "00000");
    EXPECT_EQ(commit(), "00000");
    EXPECT_EQ(query(in_catalog, 1), (Rows{{"1"}}));

    EXPECT_EQ(end(), (std::vector<std::string>{"server SRV1", "SRV1 DBA1.NEW1 table created - 2",
                                               "SRV1 DBA1.T table changed 3 3",
                                               "SRV1 DBA1.TV view dropped 3 -",
                                               "SRV1 DBA1.TV table created - 0"}));
    // Once the rehearsal has ended the catalog is the first one again: NEW1 is gone and TV is a
    // view.
    EXPECT_EQ(admin_query("SRV1", "SELECT NAME, TYPE FROM SYSQMX.SYSTABLES WHERE CREATOR = 'DBA1' "
                                  "ORDER BY NAME"),
              (Rows{{"T", "T"}, {"TV", "V"}}));
}

// A second name of SRV1: the same file, or a record of the same database.
TEST_F(Rehearsal, AServerUnderTwoNamesIsOneConnection) {
    const auto servers = instance() / "servers";
    if (on_postgres())
        std::filesystem::copy_file(servers / "SRV1.pg", servers / "ALIAS1.pg");
    else
        std::filesystem::create_symlink(servers / "SRV1.db", servers / "ALIAS1.db");
    ASSERT_EQ(connect("SRV1"), "00000");
    EXPECT_EQ(immediate("INSERT INTO T (K, N) VALUES ('d', 4)"), "00000");
    EXPECT_EQ(commit(), "00000");
    ASSERT_EQ(connect("ALIAS1"), "00000");
    EXPECT_EQ(count(), "4") << "the work of SRV1 is seen: one connection";
    // One connection serves both names, yet CURRENT SERVER must give the name used in the latest
    // CONNECT.
    EXPECT_EQ(query("SELECT CURRENT SERVER FROM TV WHERE K = 'a'", 1), (Rows{{"ALIAS1"}}));
    EXPECT_EQ(immediate("INSERT INTO T (K, N) VALUES ('e', 5)"), "00000");
    EXPECT_EQ(commit(), "00000");
    // a login not yet seen is still checked
    EXPECT_EQ(connect("SRV1", "DBA1", "wrong"), "08001");
    // Only the name connected first is listed, and it carries the work done under both: 3 rows,
    // then 'd' and 'e', make 5.
    EXPECT_EQ(end(), (std::vector<std::string>{"server SRV1", "SRV1 DBA1.T table changed 3 5"}));
    EXPECT_EQ(committed_rows("SRV1"), 3u);
}

TEST_F(Rehearsal, BeginsOnlyBeforeTheFirstConnection) {
    // Ends the rehearsal that SetUp began, so that the connection after it is an ordinary one.
    end();
    ASSERT_EQ(connect("SRV1"), "00000");
    zbk_rehearse_begin(&ca);
    EXPECT_EQ(state(ca), "08002");
    EXPECT_EQ(immediate("DELETE FROM T WHERE K = 'a'"), "00000");
    EXPECT_EQ(commit(), "00000");
    EXPECT_EQ(committed_rows("SRV1"), 2u) << "not in rehearsal: the commit is real";
}

TEST_F(Rehearsal, AProcessThatDiesCommitsNothing) {
    // Ended before the fork, so the child begins a rehearsal of its own and does not inherit one
    // from the parent.
    end();
    pid_t pid = fork();
    // The child uses no gtest checks, since their results would stay in its own memory; it reports
    // through its exit code.
    if (pid == 0) {
        sqlca c{};
        zbk_rehearse_begin(&c);
        zbk_connect_to(&c, "SRV1", "DBA1", "pw1");
        const char* del = "DELETE FROM T WHERE K = 'a'";
        zbk_execute_immediate(&c, del, static_cast<int>(strlen(del)));
        zbk_commit(&c);
        zbk_connect_reset(&c);
        bool ok = std::string(c.sqlstate, 5) == "00000";
        zbk_connect_to(&c, "SRV2", "DBA1", "pw1");
        const char* upd = "UPDATE T SET N = 0";
        zbk_execute_immediate(&c, upd, static_cast<int>(strlen(upd)));
        zbk_commit(&c);
        // _exit runs no destructors or exit handlers, and zbk_rehearse_end is never called, so the
        // process stops in mid-rehearsal. Code 0 needs both the saved state of the reset and the
        // state of the last COMMIT to be 00000.
        _exit(ok && std::string(c.sqlstate, 5) == "00000" ? 0 : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // Without this the checks below would also pass if the child had failed before it changed a
    // row.
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(committed_rows("SRV1"), 3u);
    EXPECT_EQ(admin_query("SRV2", "SELECT COUNT(*) FROM DBA1.T WHERE N = 0"), (Rows{{"0"}}));
}

}  // namespace
}  // namespace rt
