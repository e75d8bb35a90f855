// Units of work on a real server: a failed statement undoes only itself, DDL rolls back, COMMIT
// and ROLLBACK close cursors but keep prepared statements, CONNECT RESET commits and drops
// everything, rows affected and "no row" for searched changes, process end rolls back.
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cstring>

#include "common/faults.h"
#include "fixture.h"

namespace rt {
namespace {

class Work : public Runtime {
protected:
    void SetUp() override {
        Runtime::SetUp();
        make_server("SRV1");
        admin_sql("SRV1", "CREATE TABLE T (K CHAR(4) NOT NULL PRIMARY KEY, N INTEGER);"
                          "INSERT INTO T (K, N) VALUES ('a', 1), ('b', 2), ('c', 3);");
        ASSERT_EQ(connect("SRV1"), "00000");
    }
    size_t rows_as_owner() { return admin_query("SRV1", "SELECT K FROM T").size(); }
};

TEST_F(Work, FailedStatementLeavesTheUnitOfWorkOpen) {
    EXPECT_EQ(immediate("INSERT INTO T (K) VALUES ('d')"), "00000");
    EXPECT_EQ(immediate("INSERT INTO T (K) VALUES ('e'), ('a')"), "23505");
    // The failed INSERT undid its own first row only; the earlier one is still pending.
    EXPECT_EQ(connect("SRV1"), "0A001");
    EXPECT_EQ(commit(), "00000");
    EXPECT_EQ(admin_query("SRV1", "SELECT K FROM T ORDER BY K"),
              (Rows{{"a   "}, {"b   "}, {"c   "}, {"d   "}}));
}

TEST_F(Work, RollbackUndoesCreateTable) {
    EXPECT_EQ(immediate("CREATE TABLE NEW1 (A INTEGER)"), "00000");
    EXPECT_EQ(immediate("INSERT INTO NEW1 (A) VALUES (1)"), "00000");
    EXPECT_EQ(rollback(), "00000");
    EXPECT_EQ(prepare(1, "SELECT A FROM NEW1"), "42704");
}

TEST_F(Work, CommitAndRollbackCloseCursorsButKeepStatements) {
    for (auto end : {&Work::commit, &Work::rollback}) {
        ASSERT_EQ(prepare(7, "SELECT K FROM T ORDER BY K"), "00000");
        ASSERT_EQ(open(7), "00000");
        char k[5];
        ASSERT_EQ(fetch(7, {char_value(k, sizeof k)}), "00000");
        EXPECT_EQ((this->*end)(), "00000");
        EXPECT_EQ(fetch(7, {char_value(k, sizeof k)}), "24501");
        EXPECT_EQ(open(7), "00000") << "the prepared statement survives";
        EXPECT_EQ(fetch(7, {char_value(k, sizeof k)}), "00000");
        EXPECT_STREQ(k, "a   ");
        EXPECT_EQ((this->*end)(), "00000");
    }
}

TEST_F(Work, ConnectResetCommitsAndDropsStatements) {
    ASSERT_EQ(prepare(1, "SELECT K FROM T"), "00000");
    ASSERT_EQ(open(1), "00000");
    ASSERT_EQ(immediate("DELETE FROM T WHERE K = 'a'"), "00000");
    zbk_connect_reset(&ca);
    EXPECT_EQ(state(ca), "00000");
    EXPECT_EQ(rows_as_owner(), 2u);
    ASSERT_EQ(connect("SRV1"), "00000");
    EXPECT_EQ(open(1), "26501");
    // Without a connection CONNECT RESET is a no-op.
    zbk_connect_reset(&ca);
    zbk_connect_reset(&ca);
    EXPECT_EQ(state(ca), "00000");
}

// The commit of CONNECT RESET fails (an engine fault at the server left): the reset says so in
// the sqlca, the work is rolled back and the connection has ended.
TEST_F(Work, ConnectResetReportsACommitThatFails) {
    setenv("ZBK_FAULTS", "commit~CONNECT RESET SRV1=58004", 1);
    zbk::faults::reload();
    ASSERT_EQ(immediate("DELETE FROM T WHERE K = 'a'"), "00000");
    zbk_connect_reset(&ca);
    EXPECT_EQ(state(ca), "58004");
    EXPECT_EQ(ca.sqlcode, -901);
    EXPECT_EQ(immediate("DELETE FROM T WHERE K = 'b'"), "08003");
    unsetenv("ZBK_FAULTS");
    zbk::faults::reload();
    EXPECT_EQ(rows_as_owner(), 3u);
    // The next connection starts clean.
    ASSERT_EQ(connect("SRV1"), "00000");
    ASSERT_EQ(immediate("DELETE FROM T WHERE K = 'c'"), "00000");
    zbk_connect_reset(&ca);
    EXPECT_EQ(state(ca), "00000");
    EXPECT_EQ(rows_as_owner(), 2u);
}

TEST_F(Work, RowsAffectedAndNoRow) {
    EXPECT_EQ(immediate("UPDATE T SET N = N + 10 WHERE N >= 2"), "00000");
    EXPECT_EQ(ca.sqlerrd[2], 2);
    struct Case {
        const char* text;
    } none[] = {{"UPDATE T SET N = 0 WHERE K = 'zz'"},
                {"DELETE FROM T WHERE N > 100"},
                {"INSERT INTO T (K, N) SELECT K, N FROM T WHERE N < 0"}};
    for (const auto& c : none) {
        EXPECT_EQ(immediate(c.text), "02000") << c.text;
        EXPECT_EQ(ca.sqlcode, 100) << c.text;
        EXPECT_EQ(ca.sqlerrd[2], 0) << c.text;
    }
    char k[5];
    ASSERT_EQ(prepare(2, "SELECT K FROM T WHERE K = 'a'"), "00000");
    ASSERT_EQ(open(2), "00000");
    EXPECT_EQ(fetch(2, {char_value(k, sizeof k)}), "00000");
    EXPECT_EQ(fetch(2, {char_value(k, sizeof k)}), "02000");
    EXPECT_EQ(ca.sqlcode, 100);
}

TEST_F(Work, ProcessEndRollsBackOpenWork) {
    zbk_connect_reset(&ca);
    pid_t pid = fork();
    if (pid == 0) {
        sqlca c{};
        zbk_connect_to(&c, "SRV1", "DBA1", "pw1");
        const char* text = "DELETE FROM T";
        zbk_execute_immediate(&c, text, static_cast<int>(strlen(text)));
        std::exit(std::string(c.sqlstate, 5) == "00000" ? 0 : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(rows_as_owner(), 3u);
}

TEST_F(Work, CreateViewOverMissingTableIsRefused) {
    EXPECT_EQ(immediate("CREATE VIEW V1 (A) AS SELECT A FROM NOPE"), "42704");
    EXPECT_EQ(immediate("CREATE VIEW V1 (A) AS SELECT NOPE FROM T"), "42703");
    EXPECT_EQ(prepare(1, "SELECT A FROM V1"), "42704");
    EXPECT_EQ(immediate("CREATE VIEW V1 (A) AS SELECT K FROM T"), "00000");
    // Other names than the query has columns; a view over a view.
    EXPECT_NE(immediate("CREATE VIEW V2 (A, B) AS SELECT K FROM T"), "00000");
    EXPECT_EQ(prepare(1, "SELECT A FROM V2"), "42704");
    EXPECT_EQ(immediate("CREATE VIEW V3 (B) AS SELECT A FROM V1"), "00000");
    EXPECT_EQ(commit(), "00000");
    EXPECT_EQ(prepare(1, "SELECT B FROM V3"), "00000");
}

}  // namespace
}  // namespace rt
