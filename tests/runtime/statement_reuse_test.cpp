// A statement text prepared again behaves as its first PREPARE did, whatever the connection keeps
// prepared from before: after its table was dropped, re-created with other columns, or created in
// a unit of work that was rolled back; a catalog look-up answers for the schema as it is now. A
// large result reads the same whether it is held whole or read through a cursor, and several
// cursors of one text may be open at once. One unqualified text names each user's own table.
// Hundreds of texts prepared once each leave an open cursor and a text prepared again working.
#include <cstdio>

#include "fixture.h"

namespace rt {
namespace {

class Reuse : public Runtime {
protected:
    void SetUp() override {
        Runtime::SetUp();
        make_server("SRV1");
        admin_sql("SRV1", "CREATE TABLE T (K CHAR(4) NOT NULL, N INTEGER);"
                          "INSERT INTO T (K, N) VALUES ('a', 1), ('b', 2);");
        ASSERT_EQ(connect("SRV1"), "00000");
    }
};

TEST_F(Reuse, APreparedTextFollowsItsTablesDefinition) {
    const std::string select = "SELECT K FROM T ORDER BY K";
    EXPECT_EQ(query(select, 1), (Rows{{"a   "}, {"b   "}}));
    ASSERT_EQ(immediate("DROP TABLE T"), "00000");
    EXPECT_EQ(prepare(1, select), "42704") << "the table is gone";
    ASSERT_EQ(immediate("CREATE TABLE T (K CHAR(6) NOT NULL, N SMALLINT)"), "00000");
    ASSERT_EQ(immediate("INSERT INTO T (K, N) VALUES ('c', 3)"), "00000");
    EXPECT_EQ(query(select, 1), (Rows{{"c     "}})) << "padded to the new length";
    EXPECT_EQ(query("SELECT * FROM T", 2), (Rows{{"c     ", "3"}}));
    ASSERT_EQ(immediate("ALTER TABLE T ADD COLUMN X CHAR(2)"), "00000");
    EXPECT_EQ(query("SELECT * FROM T", 3), (Rows{{"c     ", "3", "\\N"}}));
    ASSERT_EQ(commit(), "00000");
}

// A text given up (its slot prepared with another) and prepared again after its table went.
TEST_F(Reuse, ATextGivenUpFailsToPrepareAgainOnceItsTableIsGone) {
    for (const char* text : {"SELECT K FROM T", "SELECT COUNT(*) FROM T",
                             "INSERT INTO T (K, N) VALUES (?, ?)", "DELETE FROM T WHERE N = ?"}) {
        ASSERT_EQ(immediate("CREATE TABLE G (K CHAR(4))"), "00000") << text;
        ASSERT_EQ(prepare(1, text), "00000") << text;
        ASSERT_EQ(prepare(1, "SELECT K FROM G"), "00000") << text;
        ASSERT_EQ(immediate("ALTER TABLE T ADD COLUMN X CHAR(2)"), "00000") << text;
        ASSERT_EQ(immediate("DROP TABLE T"), "00000") << text;
        EXPECT_EQ(prepare(1, text), "42704") << text;
        ASSERT_EQ(rollback(), "00000") << text;
    }
}

TEST_F(Reuse, AStatementOfARolledBackTableFailsToPrepareAgain) {
    ASSERT_EQ(immediate("CREATE TABLE NEW1 (A INTEGER)"), "00000");
    ASSERT_EQ(prepare(1, "SELECT A FROM NEW1"), "00000");
    ASSERT_EQ(prepare(2, "INSERT INTO NEW1 (A) VALUES (?)"), "00000");
    ASSERT_EQ(rollback(), "00000");
    EXPECT_EQ(prepare(1, "SELECT A FROM NEW1"), "42704");
    EXPECT_EQ(prepare(2, "INSERT INTO NEW1 (A) VALUES (?)"), "42704");
    EXPECT_EQ(query("SELECT K FROM T ORDER BY K", 1), (Rows{{"a   "}, {"b   "}}));
}

TEST_F(Reuse, ALargeResultReadsTheSameEachTime) {
    // 2 * 10^5 rows: more than a result the engine holds whole.
    ASSERT_EQ(immediate("CREATE TABLE D (V INTEGER)"), "00000");
    ASSERT_EQ(immediate(
                  "INSERT INTO D (V) VALUES (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)"),
              "00000");
    ASSERT_EQ(immediate("CREATE TABLE BIG (V INTEGER)"), "00000");
    ASSERT_EQ(immediate("INSERT INTO BIG (V) SELECT A.V + 10 * B.V + 100 * C.V + 1000 * E.V + "
                        "10000 * F.V FROM D A, D B, D C, D E, D F, T"),
              "00000");
    const std::string select = "SELECT V FROM BIG ORDER BY V";
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(prepare(1, select), "00000");
        ASSERT_EQ(open(1), "00000");
        // A second cursor of the same text, open beside the first.
        ASSERT_EQ(prepare(2, select), "00000");
        ASSERT_EQ(open(2), "00000");
        int32_t v = -1, w = -1;
        long rows = 0;
        bool in_order = true;
        while (fetch(1, {int_value(&v)}) == "00000") {
            in_order = in_order && v == rows / 2;
            ++rows;
        }
        EXPECT_EQ(rows, 200000) << "pass " << pass;
        EXPECT_TRUE(in_order) << "pass " << pass;
        EXPECT_EQ(fetch(2, {int_value(&w)}), "00000");
        EXPECT_EQ(w, 0);
        EXPECT_EQ(close(1), "00000");
        EXPECT_EQ(close(2), "00000");
    }
    ASSERT_EQ(commit(), "00000");
}

TEST_F(Reuse, TextsPreparedOnceLeaveTheOthersWorking) {
    const std::string select = "SELECT K FROM T ORDER BY K";
    const std::string again = "SELECT N FROM T WHERE K = 'b'";
    char k[5] = {};
    int32_t n = 0;
    ASSERT_EQ(prepare(1, select), "00000");
    ASSERT_EQ(open(1), "00000");
    ASSERT_EQ(fetch(1, {char_value(k, sizeof k)}), "00000");
    EXPECT_STREQ(k, "a   ");
    for (int i = 0; i < 600; ++i) {
        ASSERT_EQ(prepare(2, again), "00000") << i;
        ASSERT_EQ(open(2), "00000") << i;
        ASSERT_EQ(fetch(2, {int_value(&n)}), "00000") << i;
        EXPECT_EQ(n, 2) << i;
        ASSERT_EQ(close(2), "00000") << i;
        ASSERT_EQ(prepare(3, "INSERT INTO T (K, N) VALUES ('x', " + std::to_string(i) + ")"),
                  "00000")
            << i;
        ASSERT_EQ(execute(3), "00000") << i;
    }
    ASSERT_EQ(fetch(1, {char_value(k, sizeof k)}), "00000") << "the open cursor reads on";
    EXPECT_STREQ(k, "b   ");
    ASSERT_EQ(close(1), "00000");
    EXPECT_EQ(query(select, 1).size(), 602u) << "the first text prepared again";
    EXPECT_EQ(query("SELECT SUM(N) FROM T WHERE K = 'x'", 1), (Rows{{"179700"}}));
    ASSERT_EQ(immediate("DROP TABLE T"), "00000");
    EXPECT_EQ(prepare(2, again), "42704") << "a text kept from before names a dropped table";
    ASSERT_EQ(commit(), "00000");
}

// The same look-up text, prepared again after each change of the schema, in and out of units of
// work, and twice at once.
TEST_F(Reuse, ACatalogLookUpPreparedAgainAnswersForTheSchemaAsItIsNow) {
    const std::string type_of_t =
        "SELECT TYPE FROM SYSQMX.SYSTABLES WHERE CREATOR = ? AND NAME = ?";
    auto type = [&](const char* name) {
        char creator[9] = "DBA1", object[19] = {}, t[2] = {};
        std::snprintf(object, sizeof object, "%s", name);
        EXPECT_EQ(prepare(1, type_of_t), "00000");
        EXPECT_EQ(open(1, {char_value(creator, sizeof creator), char_value(object, sizeof object)}),
                  "00000");
        std::string got = fetch(1, {char_value(t, sizeof t)}) == "00000" ? t : "-";
        EXPECT_EQ(close(1), "00000");
        return got;
    };
    EXPECT_EQ(type("T"), "T");
    ASSERT_EQ(immediate("DROP TABLE T"), "00000");
    EXPECT_EQ(type("T"), "-");
    ASSERT_EQ(immediate("CREATE TABLE U (K CHAR(4))"), "00000");
    ASSERT_EQ(immediate("CREATE VIEW T (K) AS SELECT K FROM U"), "00000");
    EXPECT_EQ(type("T"), "V");
    ASSERT_EQ(commit(), "00000");
    EXPECT_EQ(type("T"), "V");

    ASSERT_EQ(immediate("CREATE TABLE NEW1 (A INTEGER)"), "00000");
    EXPECT_EQ(type("NEW1"), "T");
    ASSERT_EQ(rollback(), "00000");
    EXPECT_EQ(type("NEW1"), "-");
    ASSERT_EQ(immediate("DROP VIEW T"), "00000");
    ASSERT_EQ(rollback(), "00000");
    EXPECT_EQ(type("T"), "V") << "the drop was rolled back";

    // Two cursors of the text at once, each with its own values.
    char creator[9] = "DBA1", t_name[19] = "T", u_name[19] = "U", t1[2] = {}, t2[2] = {};
    ASSERT_EQ(prepare(2, type_of_t), "00000");
    ASSERT_EQ(prepare(3, type_of_t), "00000");
    ASSERT_EQ(open(2, {char_value(creator, sizeof creator), char_value(t_name, sizeof t_name)}),
              "00000");
    ASSERT_EQ(open(3, {char_value(creator, sizeof creator), char_value(u_name, sizeof u_name)}),
              "00000");
    EXPECT_EQ(fetch(2, {char_value(t1, sizeof t1)}), "00000");
    EXPECT_EQ(fetch(3, {char_value(t2, sizeof t2)}), "00000");
    EXPECT_EQ(std::string(t1) + std::string(t2), "VT");
    EXPECT_EQ(close(2), "00000");
    EXPECT_EQ(close(3), "00000");
    ASSERT_EQ(commit(), "00000");
}

TEST_F(Reuse, OneUnqualifiedTextNamesEachUsersOwnTable) {
    ASSERT_TRUE(zbk::admin::set_user(instance(), "SRV1", "ME", "pw2").ok());
    admin_sql("SRV1",
              "CREATE TABLE ME.T (K CHAR(2) NOT NULL); INSERT INTO ME.T (K) VALUES ('me');");
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(connect("SRV1"), "00000");
        EXPECT_EQ(query("SELECT K FROM T ORDER BY K", 1), (Rows{{"a   "}, {"b   "}})) << pass;
        ASSERT_EQ(commit(), "00000");
        ASSERT_EQ(connect("SRV1", "ME", "pw2"), "00000");
        EXPECT_EQ(query("SELECT K FROM T ORDER BY K", 1), (Rows{{"me"}})) << pass;
        ASSERT_EQ(commit(), "00000");
    }
}

}  // namespace
}  // namespace rt
