// Faults the translator's fuzz target found, and their neighbours: deeply nested statements
// (the parser recursed until the stack ran out) are refused with 42601 while statements nested
// as deep as real ones still translate and run; a sign before a negative value is not emitted
// as "--", which SQLite takes for a comment; T.* takes no column name (SQLite refuses one).
#include <gtest/gtest.h>

#include <string>

#include "test_db.h"
#include "translate.h"

namespace {

std::string times(const std::string& piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
}

// A statement nested n levels deep in one way.
struct Shape {
    const char* name;
    std::string (*make)(int n);
    bool runs;  // SQLite runs it too (nested aggregates translate but SQLite refuses them)
};

const Shape kShapes[] = {
    // The fuzzer's input: "SELECT (((...(A.APPLY_QUAL = ? AND(((..." some 850 levels deep.
    {"parentheses",
     [](int n) { return "SELECT A FROM T WHERE " + times("(", n) + "A = 1" + times(")", n); },
     true},
    {"NOT", [](int n) { return "SELECT A FROM T WHERE " + times("NOT ", n) + "A = 1"; }, true},
    {"signs", [](int n) { return "SELECT " + times("- ", n) + "1 FROM T"; }, true},
    {"function arguments",
     [](int n) { return "SELECT " + times("MAX(", n) + "A" + times(")", n) + " FROM T"; }, false},
    {"subqueries",
     [](int n) {
         return "SELECT A FROM T WHERE A IN (" + times("SELECT A FROM T WHERE A IN (", n) + "1" +
                times(")", n + 1);
     },
     true},
    {"parenthesised selects",
     [](int n) { return times("(", n) + "SELECT A FROM T" + times(")", n); }, true},
};

TEST(FuzzRegressions, DeepNestingIsRefusedWith42601) {
    for (const Shape& s : kShapes) {
        for (int n : {1000, 20000}) {
            SCOPED_TRACE(std::string(s.name) + " x" + std::to_string(n));
            auto t = zbk::sql::translate(s.make(n), zbk::sql::Context{"ME"});
            EXPECT_FALSE(t.ok);
            EXPECT_EQ(t.sqlstate, "42601");
            EXPECT_EQ(t.sqlcode, -104);
            EXPECT_NE(t.message.find("nested too deeply"), std::string::npos) << t.message;
            EXPECT_FALSE(t.token.empty());
            EXPECT_NE(t.message.find(t.token), std::string::npos) << t.message;
        }
    }
}

TEST(FuzzRegressions, ModerateNestingTranslatesAndRuns) {
    sqltest::TestDb db;
    ASSERT_TRUE(db.run("CREATE TABLE T (A INT)").ok);
    ASSERT_TRUE(db.run("INSERT INTO T VALUES 1").ok);
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(s.name);
        const std::string text = s.make(10);
        auto t = zbk::sql::translate(text, zbk::sql::Context{"ME"});
        EXPECT_TRUE(t.ok) << t.message;
        if (!s.runs) continue;
        auto r = db.run(text);
        EXPECT_TRUE(r.ok) << r.error;
    }
}

struct Signed {
    const char* dialect;
    const char* value;  // what SQLite computes
};

TEST(FuzzRegressions, SignBeforeANegativeValueIsNoComment) {
    EXPECT_EQ(zbk::sql::translate("SELECT - -1 FROM T", zbk::sql::Context{"ME"}).sqlite,
              R"(SELECT - -1 FROM "ME.T")");
    sqltest::TestDb db;
    ASSERT_TRUE(db.run("CREATE TABLE T (A INT)").ok);
    ASSERT_TRUE(db.run("INSERT INTO T VALUES 2").ok);
    const Signed cases[] = {
        {"SELECT - -1 FROM T", "1"},   {"SELECT - - -A FROM T", "-2"},
        {"SELECT -+-A FROM T", "2"},   {"SELECT - -(-A) FROM T", "-2"},
        {"SELECT 1 - -A FROM T", "3"}, {"SELECT A FROM T WHERE A = - -2", "2"},
    };
    for (const Signed& c : cases) {
        auto r = db.run(c.dialect);
        ASSERT_TRUE(r.ok) << c.dialect << "\n" << r.error;
        ASSERT_EQ(r.rows.size(), 1u) << c.dialect;
        EXPECT_EQ(r.rows[0][0], c.value) << c.dialect;
    }
}

struct Refused {
    const char* dialect;
    const char* token;
};

TEST(FuzzRegressions, StarItemTakesNoColumnName) {
    const Refused cases[] = {
        {"SELECT A.* X FROM T A", "X"},
        {"SELECT A.* AS X FROM T A", "AS"},
        {"SELECT A, RZV.U.* \"Y\" FROM RZV.U, T A", "\"Y\""},
    };
    for (const Refused& c : cases) {
        auto t = zbk::sql::translate(c.dialect, zbk::sql::Context{"ME"});
        EXPECT_FALSE(t.ok) << c.dialect << "\n" << t.sqlite;
        EXPECT_EQ(t.sqlstate, "42601") << c.dialect;
        EXPECT_EQ(t.token, c.token) << c.dialect << "\n" << t.message;
    }
    // A value beside it keeps its name.
    EXPECT_EQ(zbk::sql::translate("SELECT A.*, B X FROM T A", zbk::sql::Context{"ME"}).sqlite,
              R"(SELECT "A".*, "B" AS "X" FROM "ME.T" AS "A")");
}

}  // namespace
