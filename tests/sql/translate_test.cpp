// Table-driven translator cases: names, literals, expressions, statement forms, refusals,
// trailing text, parameter counts, kinds and objects.
#include <gtest/gtest.h>

#include "translate.h"

namespace {

using zbk::sql::Context;
using zbk::sql::Kind;
using zbk::sql::translate;

// Holds the translator to exact results, with no database involved. Four tables are each walked by
// one test: two give the text expected for SQLite and for PostgreSQL, one the statements that must
// be refused and the token to blame, one the kind, object and parameter count of accepted
// statements. The tests compare emitted text as whole strings, so a changed blank or quote fails a
// row. Table rows are translated with default schema ME, which is why a plain T shows up as ME.T;
// the last test covers a name that gets no schema.
struct Emitted {
    const char* dialect;
    const char* sqlite;
};

// Exact emitted text for the constructs whose spelling matters.
const Emitted kEmitted[] = {
    // Folding, delimited names, default schema, S.N objects.
    {"select a, \"b\", \"Mixed\"\"Q\" from t", R"(SELECT "A", "b", "Mixed""Q" FROM "ME.T")"},
    {"SELECT * FROM \"OWNER\".\"TABLE1\"", R"(SELECT * FROM "OWNER.TABLE1")"},
    {"SELECT * FROM \"lc\".\"tab\"", R"(SELECT * FROM "lc.tab")"},
    {"select * from rzv.qmxsnap_uow", R"(SELECT * FROM "RZV.QMXSNAP_UOW")"},
    {"SELECT * FROM \"a\"\"b\".T", R"(SELECT * FROM "a""b.T")"},
    // Literals: strings with doubled apostrophes, hex, numbers, signs.
    {"SELECT 'it''s', '', X'00ff', 12, 1.50, -3, .5 FROM T",
     R"(SELECT 'it''s', '', X'00FF', 12, 1.50, -3, .5 FROM "ME.T")"},
    // Qualified columns: correlation names, tables of the default schema, S.T.C.
    {"SELECT A.X, T.Y, RZV.U.Z, A.* FROM RZV.U, V A, T",
     R"(SELECT "A"."X", "ME.T"."Y", "RZV.U"."Z", "A".* FROM "RZV.U", "ME.V" AS "A", "ME.T")"},
    {"SELECT X FROM T AS Q WHERE Q.X = 1", R"(SELECT "X" FROM "ME.T" AS "Q" WHERE "Q"."X" = 1)"},
    // Precedence is kept with parentheses where SQLite would group otherwise.
    {"SELECT A - (B - C), (A + B) * C, A || B + C, A * B || C FROM T",
     R"(SELECT "A" - ("B" - "C"), ("A" + "B") * "C", "A" || "B" + "C", ("A" * "B") || "C" FROM "ME.T")"},
    {"SELECT 1 FROM T WHERE NOT A = 1 AND (B = 2 OR C <> 3)",
     R"(SELECT 1 FROM "ME.T" WHERE NOT "A" = 1 AND ("B" = 2 OR "C" <> 3))"},
    // Predicates.
    {"SELECT 1 FROM T WHERE A IS NOT NULL AND B IS NULL AND C NOT IN (1, 'x') AND D BETWEEN ? AND "
     "?",
     R"(SELECT 1 FROM "ME.T" WHERE "A" IS NOT NULL AND "B" IS NULL AND "C" NOT IN (1, 'x') AND "D" BETWEEN ? AND ?)"},
    {"SELECT 1 FROM T WHERE A LIKE 'Ab%_*?[' AND B NOT LIKE ?",
     R"(SELECT 1 FROM "ME.T" WHERE "A" GLOB 'Ab*?[*][?][[]' AND "B" NOT LIKE ?)"},
    {"SELECT 1 FROM T WHERE EXISTS (SELECT 1 FROM U WHERE U.K = T.K) AND A IN (SELECT B FROM V)",
     R"(SELECT 1 FROM "ME.T" WHERE EXISTS (SELECT 1 FROM "ME.U" WHERE "ME.U"."K" = "ME.T"."K") AND "A" IN (SELECT "B" FROM "ME.V"))"},
    // Aggregates, DISTINCT, GROUP BY, ORDER BY by number and by name, UNION.
    {"SELECT COUNT(*), COUNT(DISTINCT A), MAX(B), MIN(C), SUM(D) FROM T GROUP BY E HAVING COUNT(*) "
     "> 1",
     R"(SELECT COUNT(*), COUNT(DISTINCT "A"), MAX("B"), MIN("C"), SUM("D") FROM "ME.T" GROUP BY "E" HAVING COUNT(*) > 1)"},
    {"SELECT DISTINCT A, B AS BB, C CC FROM T UNION ALL SELECT X, Y, Z FROM U ORDER BY 1 ASC, BB "
     "DESC",
     R"(SELECT DISTINCT "A", "B" AS "BB", "C" AS "CC" FROM "ME.T" UNION ALL SELECT "X", "Y", "Z" FROM "ME.U" ORDER BY 1 ASC, "BB" DESC)"},
    {"(SELECT A FROM T) UNION (SELECT B FROM U)",
     R"(SELECT "A" FROM "ME.T" UNION SELECT "B" FROM "ME.U")"},
    // Special registers become the runtime's functions in statements.
    {"SELECT CURRENT SERVER, CURRENT TIMESTAMP, CURRENT_TIMESTAMP, CURRENT DATE, CURRENT TIME, "
     "CURRENT SCHEMA, USER FROM T",
     "SELECT zbk_current_server(), zbk_current_timestamp(), zbk_current_timestamp(), "
     "zbk_current_date(), zbk_current_time(), zbk_current_schema(), zbk_user() FROM \"ME.T\""},
    // Data changes.
    {"INSERT INTO T (A, B) VALUES (?, NULL), (1, CURRENT TIMESTAMP)",
     R"(INSERT INTO "ME.T" ("A", "B") VALUES (?, NULL), (1, zbk_current_timestamp()))"},
    {"INSERT INTO T VALUES 5", R"(INSERT INTO "ME.T" VALUES (5))"},
    {"INSERT INTO T SELECT * FROM U", R"(INSERT INTO "ME.T" SELECT * FROM "ME.U")"},
    {"UPDATE T X SET A = ?, B = NULL WHERE X.C = 1",
     R"(UPDATE "ME.T" SET "A" = ?, "B" = NULL WHERE "ME.T"."C" = 1)"},
    {"DELETE FROM RZV.T D WHERE D.A = 'x'", R"(DELETE FROM "RZV.T" WHERE "RZV.T"."A" = 'x')"},
    {"DELETE FROM T", R"(DELETE FROM "ME.T")"},
    // Definitions other than column types (those are run in value_checks_test).
    {"CREATE UNIQUE INDEX I ON T (A DESC, B ASC, C)",
     R"(CREATE UNIQUE INDEX "ME.I" ON "ME.T" ("A" DESC, "B" ASC, "C"))"},
    {"CREATE INDEX \"u\".\"PC1X\" ON \"u\".\"PC1\"(A)",
     R"(CREATE INDEX "u.PC1X" ON "u.PC1" ("A"))"},
    {"CREATE VIEW V (A, B) AS SELECT X, CURRENT TIMESTAMP FROM T",
     "CREATE VIEW \"ME.V\" (\"A\", \"B\") AS SELECT \"X\", (strftime('%Y-%m-%d-%H.%M.%f', "
     "'now', 'localtime') || '000') FROM \"ME.T\""},
    {"DROP TABLE T", R"(DROP TABLE "ME.T")"},
    {"DROP VIEW \"O\".\"v\"", R"(DROP VIEW "O.v")"},
    {"DROP INDEX RZV.I", R"(DROP INDEX "RZV.I")"},
    {"ALTER TABLE T ADD COLUMN C INT",
     R"(ALTER TABLE "ME.T" ADD COLUMN "C" INTEGER CONSTRAINT "zbk_range_C" CHECK (zbk_vc('INTEGER', "C")))"},
    // Comments, a final ';' and blanks around are dropped.
    {"  SELECT A -- note\n FROM T /* x */ ;  ", R"(SELECT "A" FROM "ME.T")"},
};

// Some rows are easier to read with SQLite's rules in mind. Its || binds tighter than * and +, so
// A * B || C needs parentheses around the product while A || B + C needs none. Its LIKE ignores
// ASCII case by default and GLOB does not, so a literal pattern becomes a GLOB one: in 'Ab%_*?['
// the % turns into * and the _ into ?, while the literal *, ? and [ are put in brackets. A pattern
// given as a marker is not in the text, so that predicate stays LIKE.
TEST(Translate, EmitsExpectedSqlite) {
    for (const Emitted& c : kEmitted) {
        auto t = translate(c.dialect, Context{"ME"});
        // EXPECT lets the loop go on after a bad row, so one run lists every row that a change to
        // the translator has upset. The view row with CURRENT TIMESTAMP has its own arithmetic: %f
        // yields seconds with three decimals, and the appended '000' brings the fraction to six
        // digits.
        EXPECT_TRUE(t.ok) << c.dialect << "\n" << t.message;
        EXPECT_EQ(t.sqlite, c.sqlite) << c.dialect;
    }
}

// The same parse emitted for PostgreSQL: schema-qualified names, $n markers, native types,
// literals in PostgreSQL's forms, registers from the connection's settings.
const Emitted kPostgres[] = {
    {"select a, \"b\" from t", R"(SELECT "A", "b" FROM "ME"."T")"},
    {"SELECT * FROM \"a\"\"b\".T", R"(SELECT * FROM "a""b"."T")"},
    {"SELECT A.X, T.Y, RZV.U.Z, A.*, RZV.U.* FROM RZV.U, V A, T",
     R"(SELECT "A"."X", "ME"."T"."Y", "RZV"."U"."Z", "A".*, "RZV"."U".* FROM "RZV"."U", "ME"."V" AS "A", "ME"."T")"},
    // Markers are numbered in text order; a literal compared loses its trailing blanks.
    {"SELECT 1 FROM T WHERE A = ? AND B IN (?, 'x  ') AND C BETWEEN ? AND ? AND D = 'y '",
     R"(SELECT 1 FROM "ME"."T" WHERE "A" = $1 AND "B" IN ($2, 'x') AND "C" BETWEEN $3 AND $4 AND "D" = 'y')"},
    // LIKE keeps its pattern and has no escape character; bytes and timestamps in PostgreSQL's
    // forms; other strings as written.
    {"SELECT X'00ff', '2024-01-02-03.04.05.000006', '2024-01-02', 'a  ' FROM T WHERE A LIKE 'a\\%'",
     R"(SELECT CAST('\x00FF' AS bytea), '2024-01-02 03:04:05.000006', '2024-01-02', 'a  ' FROM "ME"."T" WHERE "A" LIKE 'a\%' ESCAPE '')"},
    {"SELECT CURRENT SERVER, CURRENT TIMESTAMP, CURRENT DATE, CURRENT TIME, CURRENT SCHEMA, USER "
     "FROM T",
     "SELECT CAST(current_setting('zbk.server') AS varchar(18)), "
     "CAST(statement_timestamp() AS timestamp(6)), CAST(statement_timestamp() AS date), "
     "CAST(statement_timestamp() AS time(0)), CAST(current_setting('zbk.schema') AS "
     "varchar(128)), CAST(current_setting('zbk.user') AS varchar(128)) FROM \"ME\".\"T\""},
    // Types, checks and defaults; DATA CAPTURE as a marker constraint; an INTEGER key stays a
    // primary key.
    {"CREATE TABLE S.T (K INTEGER NOT NULL PRIMARY KEY, C CHAR(4) WITH DEFAULT, V VARCHAR(9), "
     "B CHAR(2) FOR BIT DATA WITH DEFAULT, D DECIMAL(7,2), TS TIMESTAMP NOT NULL WITH DEFAULT, "
     "N SMALLINT) DATA CAPTURE CHANGES IN TS1",
     "CREATE TABLE \"S\".\"T\" (\"K\" integer NOT NULL, \"C\" character(4) DEFAULT '    ', "
     "\"V\" varchar(9), \"B\" bytea DEFAULT CAST('\\x2020' AS bytea) CONSTRAINT \"zbk_len_B\" "
     "CHECK (octet_length(\"B\") <= 2), \"D\" numeric(7,2), \"TS\" timestamp(6) NOT NULL DEFAULT "
     "CAST(statement_timestamp() AS timestamp(6)), \"N\" smallint, PRIMARY KEY (\"K\"), "
     "CONSTRAINT \"zbk_datacapture\" CHECK (true))"},
    {"ALTER TABLE T ADD COLUMN TS TIMESTAMP NOT NULL WITH DEFAULT",
     R"(ALTER TABLE "ME"."T" ADD COLUMN "TS" timestamp(6) NOT NULL DEFAULT '0001-01-01 00:00:00')"},
    // An index is made in its table's schema under its own name.
    {"CREATE UNIQUE INDEX RZV.I ON RZV.T (A DESC)",
     R"(CREATE UNIQUE INDEX "I" ON "RZV"."T" ("A" DESC))"},
    {"DROP INDEX RZV.I", R"(DROP INDEX "RZV"."I")"},
    {"CREATE VIEW V (A) AS SELECT CURRENT TIMESTAMP FROM T",
     R"(CREATE VIEW "ME"."V" ("A") AS SELECT CAST(statement_timestamp() AS timestamp(6)) FROM "ME"."T")"},
    // The order is SQLite's: NULL first, equal keys in the order read (where a plain subselect
    // allows the extra key).
    {"SELECT A FROM T WHERE B IN (SELECT DISTINCT B FROM U) ORDER BY A, 2 DESC",
     R"(SELECT "A" FROM "ME"."T" WHERE "B" IN (SELECT DISTINCT "B" FROM "ME"."U") ORDER BY "A" NULLS FIRST, 2 DESC NULLS LAST, row_number() OVER ())"},
    {"SELECT DISTINCT A, U.B, C + 1, D X FROM T, U WHERE E = ?",
     R"(SELECT "zbk_c1" AS "A", "zbk_c2" AS "B", "zbk_c3", "zbk_c4" AS "X" FROM (SELECT "A" AS "zbk_c1", "ME"."U"."B" AS "zbk_c2", "C" + 1 AS "zbk_c3", "D" AS "zbk_c4", row_number() OVER () AS "zbk_n" FROM "ME"."T", "ME"."U" WHERE "E" = $1) AS "zbk_d" GROUP BY "zbk_c1", "zbk_c2", "zbk_c3", "zbk_c4" ORDER BY min("zbk_n"))"},
    {"SELECT DISTINCT * FROM T", R"(SELECT DISTINCT * FROM "ME"."T")"},
    {"SELECT DISTINCT A FROM T ORDER BY 1 ASC",
     R"(SELECT DISTINCT "A" FROM "ME"."T" ORDER BY 1 ASC NULLS FIRST)"},
    {"SELECT A FROM T UNION SELECT A FROM U ORDER BY 1",
     R"(SELECT "A" FROM "ME"."T" UNION SELECT "A" FROM "ME"."U" ORDER BY 1 NULLS FIRST)"},
    {"SELECT A, COUNT(*) FROM T GROUP BY A ORDER BY A",
     R"(SELECT "A", COUNT(*) FROM "ME"."T" GROUP BY "A" ORDER BY "A" NULLS FIRST)"},
};

// The longest rewrite here is DISTINCT with a column list, which must return rows in the order
// they were first read. The inner select numbers the rows, the outer one groups equal rows and
// sorts by the smallest number: values read as 3, 1, 3 get numbers 1, 2, 3, so 3 keeps number 1, 1
// keeps number 2, and the result is 3, 1. NULLS FIRST and NULLS LAST are spelled out because
// PostgreSQL by default sorts NULL as larger than any value, the reverse of SQLite.
TEST(Translate, EmitsExpectedPostgres) {
    // The second member picks the engine; the tests that leave it out get SQLite text.
    Context ctx{"ME", zbk::sql::Dialect::Postgres};
    for (const Emitted& c : kPostgres) {
        auto t = translate(c.dialect, ctx);
        EXPECT_TRUE(t.ok) << c.dialect << "\n" << t.message;
        // The emitted text arrives in the field named sqlite for both engines, and the sqlite
        // column of this table likewise holds PostgreSQL text.
        EXPECT_EQ(t.sqlite, c.sqlite) << c.dialect;
    }
}

// The token is compared exactly as the statement spells it, with quotes or the X prefix kept; when
// the text stops too early, the expected token is <END-OF-STATEMENT>.
struct Refused {
    const char* dialect;
    const char* token;  // the offending token named in Translation::token and the message
};

// The blamed token is the one that breaks the rule, not always the first odd word: DECIMAL(5,6)
// names 6, the scale that exceeds the precision, and a repeated column names the column. A schema
// name with a dot in it is refused because SQLite objects are stored under one joined name:
// "a.b".T and "a"."b.T" would both be a.b.T. One closing ';' is accepted after a statement, as the
// emitted rows show, but a second one is refused.
const Refused kRefused[] = {
    {"SELEC A FROM T", "SELEC"},
    {"SELECT A FROM T JOIN U ON 1 = 1", "JOIN"},
    {"SELECT A FROM T WHERE A = NULL", "NULL"},
    {"SELECT A FROM T WHERE A", "A"},
    {"SELECT A = 1 FROM T", "="},
    {"SELECT FOO(A) FROM T", "FOO"},
    {"SELECT A", "<END-OF-STATEMENT>"},
    {"SELECT A FROM T WHERE A = 'x", "'x"},
    {"SELECT X'0F0' FROM T", "X'0F0'"},
    {"SELECT X'GG' FROM T", "X'GG'"},
    {"SELECT A FROM T WHERE A % 2 = 0", "%"},
    {"SELECT \"\" FROM T", "\"\""},
    {"SELECT A FROM T FETCH FIRST 1 ROWS ONLY", "FETCH"},
    {"SELECT A FROM T WITH UR", "WITH"},
    {"SELECT A FROM T ORDER BY 1.5", "1.5"},
    {"SELECT CURRENT USER FROM T", "CURRENT"},
    {"SELECT 12AB FROM T", "12AB"},
    {"INSERT INTO T (A) VALUES (DEFAULT)", "DEFAULT"},
    {"INSERT INTO T (A) VALUES (1), ", "<END-OF-STATEMENT>"},
    {"UPDATE T SET A = 1 WHERE", "<END-OF-STATEMENT>"},
    {"DELETE T WHERE A = 1", "T"},
    {"CREATE TABLE T (A CLOB)", "CLOB"},
    {"CREATE TABLE T (A CHAR(255))", "255"},
    {"CREATE TABLE T (A DECIMAL(5,6))", "6"},
    {"CREATE TABLE T (A INT, A INT)", "A"},
    {"CREATE TABLE T (A INT) COMPRESS YES", "COMPRESS"},
    {"CREATE TABLE T (A INT PRIMARY KEY, B INT PRIMARY KEY)", "PRIMARY"},
    {"CREATE VIEW V AS SELECT A FROM T WHERE B = ?", "?"},
    {"CREATE VIEW V AS SELECT CURRENT SERVER FROM T", "CURRENT"},
    {"CREATE TABLE T (A TIMESTAMP DEFAULT USER)", "USER"},
    {"ALTER TABLE T ADD C CHAR(1) NOT NULL", "C"},
    {"ALTER TABLE T ADD C INT UNIQUE", "UNIQUE"},
    {"ALTER TABLE T ADD C TIMESTAMP WITH DEFAULT CURRENT TIMESTAMP", "CURRENT"},
    {"ALTER TABLE T ADD C INT ADD D INT", "ADD"},
    {"ALTER TABLE T DROP COLUMN C", "DROP"},
    {"DROP TABLESPACE X", "TABLESPACE"},
    {"GRANT SELECT ON T TO PUBLIC", "GRANT"},
    {"\"a.b\".T", "\"a.b\""},
    {"SELECT A FROM \"a.b\".T", "\"a.b\""},
    {"", "<END-OF-STATEMENT>"},
    {"  ;", ";"},
    // Exactly one statement per text.
    {"SELECT A FROM T; SELECT B FROM U", "SELECT"},
    {"DELETE FROM T;;", ";"},
    {"DROP TABLE T X", "X"},
};

// Both engines must refuse each statement, but the details are checked on the SQLite result alone.
// A statement that one engine could support and the other could not would not fit this table.
TEST(Translate, RefusesWith42601NamingTheToken) {
    for (const Refused& c : kRefused) {
        // What is refused is refused for both engines.
        EXPECT_FALSE(translate(c.dialect, Context{"ME", zbk::sql::Dialect::Postgres}).ok)
            << c.dialect;
        auto t = translate(c.dialect, Context{"ME"});
        EXPECT_FALSE(t.ok) << c.dialect << "\n" << t.sqlite;
        EXPECT_EQ(t.sqlstate, "42601") << c.dialect;
        EXPECT_EQ(t.sqlcode, -104) << c.dialect;
        EXPECT_EQ(t.token, c.token) << c.dialect << "\n" << t.message;
        // The token has to appear in the message as well as in its own field, so that a user who
        // sees just the message can find the place.
        EXPECT_NE(t.message.find(c.token), std::string::npos) << c.dialect << "\n" << t.message;
        // A refusal leaves no emitted text, so a caller cannot run a half-translated statement by
        // mistake.
        EXPECT_TRUE(t.sqlite.empty()) << c.dialect;
    }
}

// The object is the schema and name joined by a dot, without quotes, in the form SQLite stores; it
// is the same for PostgreSQL, although the emitted text there quotes the two parts separately.
struct Described {
    const char* dialect;
    Kind kind;
    const char* object;
    int params;
};

// Markers are counted over the whole statement, including subselects and every row of VALUES,
// while a question mark inside a string is text: 'a?b' counts 0. An index without a schema takes
// the default one, not that of its table, so CREATE INDEX I ON S.T reports ME.I.
const Described kDescribed[] = {
    {"SELECT A FROM T WHERE A = ? AND B IN (?, ?)", Kind::Select, "", 3},
    {"SELECT ?, A FROM T WHERE B = (SELECT MAX(C) FROM U WHERE D = ?)", Kind::Select, "", 2},
    {"INSERT INTO \"lc\".\"t\" (A, B) VALUES (?, ?), (?, 'x')", Kind::Insert, "lc.t", 3},
    {"UPDATE RZV.T SET A = ? WHERE B = ? AND C = ?", Kind::Update, "RZV.T", 3},
    {"DELETE FROM T WHERE A = 'a?b'", Kind::Delete, "ME.T", 0},
    {"CREATE TABLE S.T (A INT)", Kind::CreateTable, "S.T", 0},
    {"CREATE UNIQUE INDEX S.I ON S.T (A)", Kind::CreateIndex, "S.I", 0},
    {"CREATE INDEX I ON S.T (A)", Kind::CreateIndex, "ME.I", 0},
    {"CREATE VIEW S.V AS SELECT A FROM S.T", Kind::CreateView, "S.V", 0},
    {"DROP TABLE S.T", Kind::DropTable, "S.T", 0},
    {"DROP VIEW S.V", Kind::DropView, "S.V", 0},
    {"DROP INDEX S.I", Kind::DropIndex, "S.I", 0},
    {"ALTER TABLE S.T ADD B SMALLINT", Kind::AlterTable, "S.T", 0},
};

TEST(Translate, FillsKindObjectAndParameterCount) {
    for (const Described& c : kDescribed) {
        // PostgreSQL is checked for the count and the object, which must not depend on the engine
        // even though its markers are rewritten as $1, $2 and so on.
        auto pg = translate(c.dialect, Context{"ME", zbk::sql::Dialect::Postgres});
        EXPECT_EQ(pg.param_count, c.params) << c.dialect;
        EXPECT_EQ(pg.object, c.object) << c.dialect;
        auto t = translate(c.dialect, Context{"ME"});
        // ASSERT ends the test at the first refused row, since the fields compared below describe
        // an accepted statement.
        ASSERT_TRUE(t.ok) << c.dialect << "\n" << t.message;
        EXPECT_EQ(t.kind, c.kind) << c.dialect;
        EXPECT_EQ(t.object, c.object) << c.dialect;
        EXPECT_EQ(t.param_count, c.params) << c.dialect;
    }
}

// The two calls use the same context and differ in the S. prefix alone, so the refusal comes from
// the name that lacks a schema and not from the context as such. Without this rule an unqualified
// table would have no full name to be stored under.
TEST(Translate, UnqualifiedNameWithoutDefaultSchemaIsRefused) {
    auto t = translate("SELECT A FROM T", Context{""});
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.sqlstate, "42601");
    EXPECT_TRUE(translate("SELECT A FROM S.T", Context{""}).ok);
}

}  // namespace
