// Column types run against SQLite: the named checks fire (22001/22003/22007 by constraint
// name), CHAR/VARCHAR compare with trailing blanks ignored, FOR BIT DATA does not, defaults.
#include <gtest/gtest.h>

#include "test_db.h"

namespace {

using sqltest::TestDb;
using sqltest::values;

constexpr const char* kTable =
    "CREATE TABLE S.T (C CHAR(3), V VARCHAR(4), B CHAR(2) FOR BIT DATA, VB VARCHAR(3) FOR BIT "
    "DATA, SI SMALLINT, I INTEGER, BI BIGINT, D DECIMAL(5,2), TS TIMESTAMP, DT DATE, TM TIME)";

struct Insert {
    const char* column;
    const char* value;       // in the values() notation
    const char* constraint;  // expected failing constraint, "" when the insert succeeds
};

const Insert kInserts[] = {
    {"C", "'abc'", ""},
    {"C", "'ab   '", ""},  // trailing blanks of a CHAR value do not count
    {"C", "'abcd'", "zbk_len_C"},
    {"C", "' abc'", "zbk_len_C"},
    {"V", "'abcd'", ""},
    {"V", "'abc  '", "zbk_len_V"},  // VARCHAR keeps its blanks
    {"B", "x0102", ""},
    {"B", "x010203", "zbk_len_B"},
    {"VB", "x010203", ""},
    {"VB", "x01020304", "zbk_len_VB"},
    {"SI", "32767", ""},
    {"SI", "-32768", ""},
    {"SI", "32768", "zbk_range_SI"},
    {"SI", "-32769", "zbk_range_SI"},
    {"SI", "'12'", ""},  // numeric text is taken as its number
    {"SI", "1.5", "zbk_range_SI"},
    {"SI", "'abc'", "zbk_range_SI"},
    {"I", "2147483647", ""},
    {"I", "2147483648", "zbk_range_I"},
    {"BI", "9223372036854775807", ""},
    {"BI", "2.5", "zbk_range_BI"},
    {"D", "999.99", ""},
    {"D", "-999.99", ""},
    {"D", "1000", "zbk_range_D"},
    {"D", "'x'", "zbk_range_D"},
    {"TS", "'2024-02-29-23.59.59.999999'", ""},
    {"TS", "'2023-02-29-10.00.00.000000'", "zbk_ts_TS"},
    {"TS", "'2024-01-01-24.00.00.000000'", "zbk_ts_TS"},
    {"TS", "'2024-01-01 10:00:00'", "zbk_ts_TS"},
    {"TS", "'2024-01-01-10.00.00.00000'", "zbk_ts_TS"},
    {"TS", "'2024-13-01-10.00.00.000000'", "zbk_ts_TS"},
    {"TS", "''", "zbk_ts_TS"},
    {"TS", "'[]'", "zbk_ts_TS"},
    {"DT", "'2024-12-31'", ""},
    {"DT", "'2024-04-31'", "zbk_ts_DT"},
    {"TM", "'23.59.59'", ""},
    {"TM", "'12:00:00'", "zbk_ts_TM"},
    {"DT", "''", "zbk_ts_DT"},
    {"TM", "''", "zbk_ts_TM"},
    {"C", "N", ""},
    {"SI", "N", ""},
    {"TS", "N", ""},
    {"DT", "N", ""},
    {"TM", "N", ""},
    {"D", "N", ""},
    {"BI", "N", ""},
    // Integral values, their bounds, and what is not an integer.
    {"SI", "32767.0", ""},
    {"SI", "x0102", "zbk_range_SI"},
    {"I", "-2147483648", ""},
    {"I", "-2147483649", "zbk_range_I"},
    {"I", "2.5", "zbk_range_I"},
    {"BI", "-9223372036854775808", ""},
    {"BI", "'abc'", "zbk_range_BI"},
    {"BI", "100000000000000000000.0", "zbk_range_BI"},
    {"BI", "x01", "zbk_range_BI"},
    {"D", "999.999", ""},  // only the integral digits are limited
    {"D", "-1000", "zbk_range_D"},
    {"D", "0.5", ""},
    {"D", "x01", "zbk_range_D"},
    // Timestamps: each part out of its range, the wrong separators, and other storage classes.
    {"TS", "'0001-01-01-00.00.00.000000'", ""},
    {"TS", "'9999-12-31-23.59.59.999999'", ""},
    {"TS", "'2024-00-10-10.00.00.000000'", "zbk_ts_TS"},
    {"TS", "'2024-01-32-10.00.00.000000'", "zbk_ts_TS"},
    {"TS", "'2024-01-01-10.60.00.000000'", "zbk_ts_TS"},
    {"TS", "'2024-01-01-10.00.60.000000'", "zbk_ts_TS"},
    {"TS", "'2024-01-01-1x.00.00.000000'", "zbk_ts_TS"},
    {"TS", "'2024-01-01--1.00.00.000000'", "zbk_ts_TS"},
    {"TS", "'2024-01-01-.5.00.00.000000'", "zbk_ts_TS"},
    {"TS", "'2024-01-01-10.00.00.00000x'", "zbk_ts_TS"},
    {"TS", "'2024-01-01-10.00.00.0000000'", "zbk_ts_TS"},
    {"TS", "'2024-1-01-10.00.00.0000000'", "zbk_ts_TS"},
    {"TS", "'2024-01-01-10:00:00.000000'", "zbk_ts_TS"},
    {"TS", "20240101", "zbk_ts_TS"},
    {"TS", "x323032342d30322d32392d32332e35392e35392e393939393939", "zbk_ts_TS"},
    {"DT", "'2024-02-29'", ""},
    {"DT", "'0001-01-01'", ""},
    {"DT", "'2023-02-29'", "zbk_ts_DT"},
    {"DT", "'2024-1-01'", "zbk_ts_DT"},
    {"DT", "'2024-12-31 10:00'", "zbk_ts_DT"},
    {"DT", "2460000", "zbk_ts_DT"},  // a day number SQLite's date() would read
    {"DT", "x323032342d31322d3331", "zbk_ts_DT"},
    {"TM", "'00.00.00'", ""},
    {"TM", "'24.00.00'", "zbk_ts_TM"},
    {"TM", "'23.60.00'", "zbk_ts_TM"},
    {"TM", "'9.00.00'", "zbk_ts_TM"},
    {"TM", "x31302e30302e3030", "zbk_ts_TM"},
};

// The same table with the checks in the longer form that server files made before hold: they
// stay in those files, and must keep failing with the same constraint names.
constexpr const char* kOldFormTable = R"(CREATE TABLE "S.OLD" (
"C" CHAR(3) COLLATE RTRIM CONSTRAINT "zbk_len_C" CHECK (length(rtrim("C", ' ')) <= 3),
"V" VARCHAR(4) COLLATE RTRIM CONSTRAINT "zbk_len_V" CHECK (length("V") <= 4),
"B" BITCHAR(2) CONSTRAINT "zbk_len_B" CHECK (length(CAST("B" AS BLOB)) <= 2),
"VB" BITVARCHAR(3) CONSTRAINT "zbk_len_VB" CHECK (length(CAST("VB" AS BLOB)) <= 3),
"SI" SMALLINT CONSTRAINT "zbk_range_SI" CHECK (typeof("SI") IN ('integer', 'null') AND "SI" BETWEEN -32768 AND 32767),
"I" INTEGER CONSTRAINT "zbk_range_I" CHECK (typeof("I") IN ('integer', 'null') AND "I" BETWEEN -2147483648 AND 2147483647),
"BI" BIGINT CONSTRAINT "zbk_range_BI" CHECK (typeof("BI") IN ('integer', 'null')),
"D" DECIMAL(5,2) CONSTRAINT "zbk_range_D" CHECK (typeof("D") IN ('integer', 'real', 'null') AND abs("D") < 1e3),
"TS" TIMESTAMP CONSTRAINT "zbk_ts_TS" CHECK (typeof("TS") IN ('text', 'null') AND "TS" GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9]-[0-2][0-9].[0-5][0-9].[0-5][0-9].[0-9][0-9][0-9][0-9][0-9][0-9]' AND substr("TS", 12, 2) <= '23' AND date(substr("TS", 1, 10), '+0 days') IS substr("TS", 1, 10)),
"DT" DATE CONSTRAINT "zbk_ts_DT" CHECK (typeof("DT") IN ('text', 'null') AND "DT" GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9]' AND date("DT", '+0 days') IS "DT"),
"TM" TIME CONSTRAINT "zbk_ts_TM" CHECK (typeof("TM") IN ('text', 'null') AND "TM" GLOB '[0-2][0-9].[0-5][0-9].[0-5][0-9]' AND substr("TM", 1, 2) <= '23')))";

TEST(ValueChecks, NamedConstraintsFireInNewTablesAndInTablesOfTheOlderForm) {
    TestDb db;
    ASSERT_TRUE(db.run(kTable).ok);
    ASSERT_TRUE(db.raw(kOldFormTable).ok);
    for (const char* table : {"S.T", "S.OLD"}) {
        for (const Insert& c : kInserts) {
            std::string stmt = std::string("INSERT INTO ") + table + " (" + c.column +
                               ") VALUES (?)";
            auto r = db.run(stmt, values(c.value));
            if (*c.constraint == '\0') {
                EXPECT_TRUE(r.ok) << table << ": " << c.column << " = " << c.value << ": "
                                  << r.error;
            } else {
                EXPECT_EQ(r.error, std::string("CHECK constraint failed: ") + c.constraint)
                    << table << ": " << c.column << " = " << c.value;
            }
        }
    }
}

TEST(ValueChecks, UpdateIsCheckedLikeInsert) {
    TestDb db;
    ASSERT_TRUE(db.run("CREATE TABLE S.U (C CHAR(2), N SMALLINT)").ok);
    ASSERT_TRUE(db.run("INSERT INTO S.U VALUES ('a', 1)").ok);
    EXPECT_EQ(db.run("UPDATE S.U SET C = 'abc'").error, "CHECK constraint failed: zbk_len_C");
    EXPECT_EQ(db.run("UPDATE S.U SET N = N * 40000").error, "CHECK constraint failed: zbk_range_N");
}

TEST(ValueChecks, CharComparesIgnoringTrailingBlanks) {
    TestDb db;
    ASSERT_TRUE(db.run("CREATE TABLE S.T (C CHAR(5), V VARCHAR(5), B CHAR(2) FOR BIT DATA)").ok);
    ASSERT_TRUE(db.run("INSERT INTO S.T VALUES ('a', 'a', X'41'), ('a  ', 'a ', X'4120'), "
                       "('b', 'b', X'42')")
                    .ok);
    // Comparisons with literals, markers, between columns.
    EXPECT_EQ(db.run("SELECT COUNT(*) FROM S.T WHERE C = 'a   '").rows[0][0], "2");
    EXPECT_EQ(db.run("SELECT COUNT(*) FROM S.T WHERE C = ?", values("'a'")).rows[0][0], "2");
    EXPECT_EQ(db.run("SELECT COUNT(*) FROM S.T WHERE V = 'a'").rows[0][0], "2");
    EXPECT_EQ(db.run("SELECT COUNT(*) FROM S.T WHERE C = V").rows[0][0], "3");
    EXPECT_EQ(db.run("SELECT COUNT(*) FROM S.T WHERE C IN ('a', 'c')").rows[0][0], "2");
    // DISTINCT, COUNT(DISTINCT), GROUP BY, UNION.
    EXPECT_EQ(db.run("SELECT DISTINCT C FROM S.T").rows.size(), 2u);
    EXPECT_EQ(db.run("SELECT COUNT(DISTINCT C) FROM S.T").rows[0][0], "2");
    EXPECT_EQ(db.run("SELECT C, COUNT(*) FROM S.T GROUP BY C").rows.size(), 2u);
    EXPECT_EQ(db.run("SELECT C FROM S.T UNION SELECT V FROM S.T").rows.size(), 2u);
    // Bytes keep every byte.
    EXPECT_EQ(db.run("SELECT COUNT(DISTINCT B) FROM S.T").rows[0][0], "3");
    EXPECT_EQ(db.run("SELECT COUNT(*) FROM S.T WHERE B = X'41'").rows[0][0], "1");
    // ORDER BY puts 'a' and 'a  ' together before 'b'.
    auto ordered = db.run("SELECT C FROM S.T ORDER BY C DESC");
    ASSERT_EQ(ordered.rows.size(), 3u);
    EXPECT_EQ(ordered.rows[0][0], "b");
}

TEST(ValueChecks, UniqueIndexAndKeysIgnoreTrailingBlanks) {
    TestDb db;
    ASSERT_TRUE(db.run("CREATE TABLE S.T (K CHAR(4) NOT NULL, N INT)").ok);
    ASSERT_TRUE(db.run("CREATE UNIQUE INDEX S.TX ON S.T (K)").ok);
    ASSERT_TRUE(db.run("INSERT INTO S.T VALUES ('ab', 1)").ok);
    EXPECT_NE(db.run("INSERT INTO S.T VALUES ('ab  ', 2)").error.find("UNIQUE constraint failed"),
              std::string::npos);
    ASSERT_TRUE(db.run("CREATE TABLE S.P (K CHAR(4) NOT NULL PRIMARY KEY, N INT)").ok);
    ASSERT_TRUE(db.run("INSERT INTO S.P VALUES ('ab', 1)").ok);
    EXPECT_FALSE(db.run("INSERT INTO S.P VALUES ('ab ', 1)").ok);
    // A single INTEGER key stays an ordinary, checked column (not SQLite's rowid).
    ASSERT_TRUE(db.run("CREATE TABLE S.Q (ID INTEGER NOT NULL PRIMARY KEY)").ok);
    ASSERT_TRUE(db.run("INSERT INTO S.Q VALUES (1)").ok);
    EXPECT_FALSE(db.run("INSERT INTO S.Q VALUES (1)").ok);
    EXPECT_EQ(db.run("INSERT INTO S.Q VALUES (3000000000)").error,
              "CHECK constraint failed: zbk_range_ID");
    EXPECT_FALSE(db.run("INSERT INTO S.Q VALUES (NULL)").ok);
}

TEST(ValueChecks, DefaultsAndDeclaredTypes) {
    TestDb db;
    ASSERT_TRUE(db.run("CREATE TABLE S.T (K INT, C CHAR(3) NOT NULL WITH DEFAULT, "
                       "V VARCHAR(3) WITH DEFAULT, N SMALLINT NOT NULL WITH DEFAULT, "
                       "TS TIMESTAMP NOT NULL WITH DEFAULT, X CHAR(2) DEFAULT 'q', "
                       "Y INT WITH DEFAULT -7, Z TIMESTAMP DEFAULT CURRENT TIMESTAMP, "
                       "B CHAR(2) FOR BIT DATA WITH DEFAULT)")
                    .ok);
    ASSERT_TRUE(db.run("INSERT INTO S.T (K) VALUES (1)").ok);  // the defaults pass the checks
    auto r = db.raw("SELECT C, V, N, X, Y, length(TS), B FROM \"S.T\"");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.rows[0], (std::vector<std::string>{"   ", "", "0", "q", "-7", "26", "  "}));
    // Declared types as the runtime reads them back with sqlite3_column_decltype.
    auto types = db.raw("SELECT type, \"notnull\" FROM pragma_table_info('S.T')");
    std::vector<std::string> decl;
    for (auto& row : types.rows) decl.push_back(row[0]);
    EXPECT_EQ(decl,
              (std::vector<std::string>{"INTEGER", "CHAR(3)", "VARCHAR(3)", "SMALLINT", "TIMESTAMP",
                                        "CHAR(2)", "INTEGER", "TIMESTAMP", "BITCHAR(2)"}));
}

TEST(ValueChecks, AlterAddNotNullWithDefaultOnTableWithRows) {
    TestDb db;
    ASSERT_TRUE(db.run("CREATE TABLE RZV.QMXSNAP_UOW (QMXSNAP_UOWID CHAR(10) NOT NULL)").ok);
    ASSERT_TRUE(db.run("INSERT INTO RZV.QMXSNAP_UOW VALUES ('u1')").ok);
    for (const char* alter :
         {"ALTER TABLE RZV.QMXSNAP_UOW  ADD QMXSNAP_REJ_CODE CHAR(1) NOT NULL WITH DEFAULT ",
          "ALTER TABLE RZV.QMXSNAP_UOW ADD COLUMN N SMALLINT NOT NULL WITH DEFAULT",
          "ALTER TABLE RZV.QMXSNAP_UOW ADD TS TIMESTAMP NOT NULL WITH DEFAULT",
          "ALTER TABLE RZV.QMXSNAP_UOW ADD V VARCHAR(5) NOT NULL DEFAULT 'x'"}) {
        auto r = db.run(alter);
        EXPECT_TRUE(r.ok) << alter << ": " << r.error;
    }
    auto r = db.run("SELECT QMXSNAP_REJ_CODE, N, TS, V FROM RZV.QMXSNAP_UOW");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.rows[0], (std::vector<std::string>{" ", "0", "0001-01-01-00.00.00.000000", "x"}));
    // The added column is checked like any other.
    EXPECT_EQ(db.run("UPDATE RZV.QMXSNAP_UOW SET QMXSNAP_REJ_CODE = 'ab'").error,
              "CHECK constraint failed: zbk_len_QMXSNAP_REJ_CODE");
    // Adding an existing column fails in SQLite (the runtime reports 42711).
    EXPECT_NE(db.run("ALTER TABLE RZV.QMXSNAP_UOW ADD N INT").error.find("duplicate column"),
              std::string::npos);
}

TEST(ValueChecks, DataCaptureIsKeptInTheStoredText) {
    TestDb db;
    ASSERT_TRUE(db.run("CREATE TABLE \"U\".\"PC1\" (A INT) DATA CAPTURE CHANGES IN DB1.TS1").ok);
    ASSERT_TRUE(db.run("CREATE TABLE U.PC2 (A INT) DATA CAPTURE NONE").ok);
    ASSERT_TRUE(db.run("ALTER TABLE U.PC1 ADD B INT").ok);  // survives SQLite's rewrite
    auto r = db.raw("SELECT NAME, DATACAPTURE FROM \"SYSQMX.SYSTABLES\" WHERE CREATOR = 'U' "
                    "ORDER BY NAME");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.rows, (std::vector<std::vector<std::string>>{{"PC1", "Y"}, {"PC2", "N"}}));
}

TEST(ValueChecks, LikeIsCaseSensitiveForLiteralPatterns) {
    TestDb db;
    ASSERT_TRUE(db.run("CREATE TABLE S.T (C VARCHAR(10))").ok);
    ASSERT_TRUE(db.run("INSERT INTO S.T VALUES ('Abc'), ('abc'), ('a*c'), ('a_c')").ok);
    EXPECT_EQ(db.run("SELECT COUNT(*) FROM S.T WHERE C LIKE 'a%'").rows[0][0], "3");
    EXPECT_EQ(db.run("SELECT COUNT(*) FROM S.T WHERE C LIKE 'a_c'").rows[0][0], "3");
    EXPECT_EQ(db.run("SELECT COUNT(*) FROM S.T WHERE C LIKE 'a*c'").rows[0][0], "1");
    EXPECT_EQ(db.run("SELECT COUNT(*) FROM S.T WHERE C NOT LIKE 'A%'").rows[0][0], "3");
}

}  // namespace
