// Column types run against SQLite: the named checks fire (22001/22003/22007 by constraint
// name), CHAR/VARCHAR compare with trailing blanks ignored, FOR BIT DATA does not, defaults.
#include <gtest/gtest.h>

#include "test_db.h"

namespace {

using sqltest::TestDb;
using sqltest::values;

// One column for each type that carries a check. The column names matter: a refused value is
// reported by a constraint name that ends in them, as zbk_len_C for C. No constraint is spelled
// out here, because db.run() turns this text into a table that has them; db.raw() below takes text
// that is already SQLite's. DECIMAL(5,2) leaves 5 - 2 = 3 integral digits, so the limit of D is
// 1000.
constexpr const char* kTable =
    "CREATE TABLE S.T (C CHAR(3), V VARCHAR(4), B CHAR(2) FOR BIT DATA, VB VARCHAR(3) FOR BIT "
    "DATA, SI SMALLINT, I INTEGER, BI BIGINT, D DECIMAL(5,2), TS TIMESTAMP, DT DATE, TM TIME)";

// One single-column insert and its outcome. The test tries each row on two tables, so an
// expectation has to hold for the current and the older form of the checks.
struct Insert {
    // The statement names no other column, so the rest of the row stays NULL and only this
    // column's check can refuse it.
    const char* column;
    // x0102 stands for a blob, N for NULL, quoted words for text. The value is bound to a marker,
    // not pasted into the statement.
    const char* value;       // in the values() notation
    const char* constraint;  // expected failing constraint, "" when the insert succeeds
};

// Many rows sit on either side of a limit: 32767 passes as SMALLINT, 32768 does not. SQLite's
// column affinity acts before the check: 32767.0 and '12' become integers and pass, 1.5 stays a
// real and is refused, a blob is not converted at all. 'ab   ' has five characters but two after
// trimming and fits CHAR(3); 'abc  ' counts all five in VARCHAR(4) and fails. NULL passes, as
// SQLite fails a CHECK only on a false result.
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

// Runs one list against a table made by db.run() and one whose checks are spelled out in
// kOldFormTable. The complete message is compared, so a constraint renamed in one form fails here
// even if it still refuses the value.
TEST(ValueChecks, NamedConstraintsFireInNewTablesAndInTablesOfTheOlderForm) {
    TestDb db;
    ASSERT_TRUE(db.run(kTable).ok);
    // This text is already in SQLite's dialect, down to "S.OLD" as one quoted name that contains
    // the dot.
    ASSERT_TRUE(db.raw(kOldFormTable).ok);
    for (const char* table : {"S.T", "S.OLD"}) {
        for (const Insert& c : kInserts) {
            // The insert goes through run() for both tables, so the two-part name S.OLD has to
            // reach the table stored as "S.OLD".
            std::string stmt = std::string("INSERT INTO ") + table + " (" + c.column +
                               ") VALUES (?)";
            auto r = db.run(stmt, values(c.value));
            if (*c.constraint == '\0') {
                EXPECT_TRUE(r.ok) << table << ": " << c.column << " = " << c.value << ": "
                                  << r.error;
            } else {
                // Equality, because a search for zbk_len_V would also succeed inside zbk_len_VB.
                EXPECT_EQ(r.error, std::string("CHECK constraint failed: ") + c.constraint)
                    << table << ": " << c.column << " = " << c.value;
            }
        }
    }
}

// The checks in SQL that files made by the build before hold, one column per type: the function
// zbk_vc that new tables call must accept and refuse exactly what they do.
constexpr const char* kSqlFormTable = R"(CREATE TABLE "S.SQLFORM" (
"C" CHAR(3) COLLATE RTRIM CONSTRAINT "zbk_len_C" CHECK (length(rtrim("C")) <= 3),
"V" VARCHAR(4) COLLATE RTRIM CONSTRAINT "zbk_len_V" CHECK (length("V") <= 4),
"B" BITCHAR(2) CONSTRAINT "zbk_len_B" CHECK (length(CAST("B" AS BLOB)) <= 2),
"VB" BITVARCHAR(3) CONSTRAINT "zbk_len_VB" CHECK (length(CAST("VB" AS BLOB)) <= 3),
"SI" SMALLINT CONSTRAINT "zbk_range_SI" CHECK ("SI" BETWEEN -32768 AND 32767 AND "SI" = CAST("SI" AS INT)),
"I" INTEGER CONSTRAINT "zbk_range_I" CHECK ("I" BETWEEN -2147483648 AND 2147483647 AND "I" = CAST("I" AS INT)),
"BI" BIGINT CONSTRAINT "zbk_range_BI" CHECK ("BI" = CAST("BI" AS INT)),
"D" DECIMAL(5,2) CONSTRAINT "zbk_range_D" CHECK ("D" > -1e3 AND "D" < 1e3),
"D0" DECIMAL(3,3) CONSTRAINT "zbk_range_D0" CHECK ("D0" > -1e0 AND "D0" < 1e0),
"DL" DECIMAL(31,2) CONSTRAINT "zbk_range_DL" CHECK ("DL" > -1e29 AND "DL" < 1e29),
"D18" DECIMAL(18,0) CONSTRAINT "zbk_range_D18" CHECK ("D18" > -1e18 AND "D18" < 1e18),
"TS" TIMESTAMP CONSTRAINT "zbk_ts_TS" CHECK ("TS" < x'' AND "TS" GLOB coalesce(strftime('%Y-%m-%d-%H.[0-5][0-9].[0-5][0-9].[0-9][0-9][0-9][0-9][0-9][0-9]', substr("TS", 1, 10), substr("TS", 12, 2) || ' hours'), '[]')),
"DT" DATE CONSTRAINT "zbk_ts_DT" CHECK (date("DT", '+0 days') IS "DT"),
"TM" TIME CONSTRAINT "zbk_ts_TM" CHECK ("TM" GLOB '[0-2][0-9].[0-5][0-9].[0-5][0-9]' AND "TM" < '24.00.00')))";

// Counterpart of kSqlFormTable, made through run() so that its checks call zbk_vc. The columns
// need the same names as there, since the names end up in the compared errors. Three more decimals
// reach the edges of the digit count: DECIMAL(3,3) has no integral digit and the limit 1,
// DECIMAL(18,0) has 18 and the limit 1e18, DECIMAL(31,2) has 29 and the limit 1e29.
constexpr const char* kFunctionFormTable =
    "CREATE TABLE S.FN (C CHAR(3), V VARCHAR(4), B CHAR(2) FOR BIT DATA, VB VARCHAR(3) FOR BIT "
    "DATA, SI SMALLINT, I INTEGER, BI BIGINT, D DECIMAL(5,2), D0 DECIMAL(3,3), DL DECIMAL(31,2), "
    "D18 DECIMAL(18,0), TS TIMESTAMP, DT DATE, TM TIME)";

// Values as SQLite expressions, every one tried in every column: each storage class, the bounds
// of each type, texts with multi-byte characters, lone continuation bytes and NUL bytes.
const char* const kDifferentialValues[] = {
    // numbers
    "NULL",
    "0",
    "1",
    "-1",
    "12",
    "123",
    "1234",
    "32767",
    "32768",
    "-32768",
    "-32769",
    "2147483647",
    "2147483648",
    "-2147483648",
    "-2147483649",
    "9223372036854775807",
    "-9223372036854775808",
    "0.5",
    "-0.5",
    "0.999",
    "-0.999",
    "1.0",
    "1.5",
    "-1.5",
    "32767.0",
    "32767.5",
    "-32768.0",
    "-32768.5",
    "2147483647.0",
    "999.99",
    "999.999",
    "1000.0",
    "-999.99",
    "-1000",
    "999999999999999999",
    "1000000000000000000",
    "-999999999999999999",
    "1e20",
    "-1e20",
    "9223372036854775808.0",
    "-9223372036854775808.0",
    "-9223372036854777856.0",
    "99999999999999990000000000000.0",
    "1e29",
    "-1e29",
    "1e300",
    "9e999",
    "-9e999",
    "2460000",
    "2460000.5",
    "20240101",
    "1e-05",
    "-0.0",
    // texts
    "''",
    "' '",
    "'a'",
    "'abc'",
    "'ab   '",
    "'abcd'",
    "' abc'",
    "'abc  '",
    "'abcd '",
    "'12'",
    "' 12 '",
    "'0x10'",
    "'1e5'",
    "'12abc'",
    "'abc' || char(0) || 'defgh'",
    "'ab' || char(0) || '   '",
    "'äöü'",
    "'äöüß'",
    "'éé '",
    "CAST(x'80616263' AS TEXT)",
    "CAST(x'c3a9c3a9c3a9c3a9' AS TEXT)",
    "CAST(x'ff808080' AS TEXT)",
    "CAST(x'8080808080' AS TEXT)",
    // blobs
    "x''",
    "x'00'",
    "x'01'",
    "x'0102'",
    "x'010203'",
    "x'01020304'",
    "x'20202020'",
    "x'61626320'",
    "x'6162632020'",
    "x'323032342d31322d3331'",
    "x'31302e30302e3030'",
    "x'323032342d30322d32392d32332e35392e35392e393939393939'",
    // timestamps
    "'2024-02-29-23.59.59.999999'",
    "'0000-01-01-00.00.00.000000'",
    "'0000-02-29-00.00.00.000000'",
    "'0100-02-29-00.00.00.000000'",
    "'0400-02-29-00.00.00.000000'",
    "'1900-02-29-00.00.00.000000'",
    "'2000-02-29-00.00.00.000000'",
    "'9999-12-31-23.59.59.999999'",
    "'2023-02-29-10.00.00.000000'",
    "'2024-04-31-10.00.00.000000'",
    "'2024-01-01-24.00.00.000000'",
    "'2024-01-01-23.60.00.000000'",
    "'2024-01-01-23.00.60.000000'",
    "'2024-01-01 10:00:00'",
    "'2024-01-01-10.00.00.00000'",
    "'2024-01-01-10.00.00.0000000'",
    "'2024-13-01-10.00.00.000000'",
    "'2024-00-10-10.00.00.000000'",
    "'2024-01-00-10.00.00.000000'",
    "'2024-01-32-10.00.00.000000'",
    "'2024-01-01-1x.00.00.000000'",
    "'2024-01-01--1.00.00.000000'",
    "'2024-01-01-.5.00.00.000000'",
    "'2024-01-01- 5.00.00.000000'",
    "'2024-01-01-5 .00.00.000000'",
    "'2024-01-01-+5.00.00.000000'",
    "'2024-01-01-10:00:00.000000'",
    "'2024-01-01T10.00.00.000000'",
    "'2024-01-01-10.00.00.00000x'",
    "'2024-01-01-10.00.00.000000 '",
    "'2024-1-01-10.00.00.0000000'",
    "'2024-01-01-10.00.00.000000' || char(0) || 'x'",
    "'2024-01-01-10.00.00.00' || char(0) || '0000'",
    "'-024-01-01-10.00.00.000000'",
    "'2460000.50-10.00.00.000000'",
    "'12:00:00.0-10.00.00.000000'",
    "'2024-01-01-1٠.00.00.000000'",
    "'0300-02-29-10.00.00.000000'",
    "'0300-03-01-10.00.00.000000'",
    "'-0001-01-01-10.00.00.000000'",
    // dates
    "'2024-12-31'",
    "'2024-02-29'",
    "'2023-02-29'",
    "'0000-01-01'",
    "'0000-02-29'",
    "'1900-02-29'",
    "'2024-04-31'",
    "'2024-00-01'",
    "'2024-1-01'",
    "'2024-12-31 '",
    "'2024-12-31 10:00'",
    "'2024-12-31T'",
    "'2024-12-31' || char(0)",
    "'-0001-01-01'",
    "'-001-01-01'",
    "'-4713-11-24'",
    "'-4713-11-25'",
    "'-0100-02-29'",
    "'0300-02-29'",
    "'0300-03-01'",
    "'0300-03-02'",
    "'9999-12-31'",
    "'-0000-01-01'",
    "'-0001-01-01' || char(0)",
    // times
    "'00.00.00'",
    "'23.59.59'",
    "'24.00.00'",
    "'23.60.00'",
    "'23.00.60'",
    "'9.00.00'",
    "'29.00.00'",
    "'19.59.59'",
    "'12:00:00'",
    "'12.00.00' || char(0) || 'x'",
    "'24.00.00' || char(0)",
    "'12.00.00 '",
    "'12.00.0'",
    "'12.00.000'",
};

// Each value in each column of both tables: the same success, or the same failing constraint.
TEST(ValueChecks, TheFunctionAcceptsExactlyWhatTheChecksInSqlAccepted) {
    TestDb db;
    ASSERT_TRUE(db.raw(kSqlFormTable).ok);
    ASSERT_TRUE(db.run(kFunctionFormTable).ok);
    // The names come from the SQL form's table, so a column added there is tried without a change
    // to the loops. It needs a counterpart in S.FN, or the inserts there fail with another error.
    const auto columns = db.raw("SELECT name FROM pragma_table_info('S.SQLFORM')");
    // Without this guard an empty result would run no insert and let the test pass. 14 is the
    // number of columns in kSqlFormTable and changes with it.
    ASSERT_EQ(columns.rows.size(), 14u);
    for (const auto& column : columns.rows) {
        for (const char* value : kDifferentialValues) {
            // The value is pasted in as an expression, not bound: entries such as 'abc' || char(0)
            // || 'defgh' or CAST(x'ff808080' AS TEXT) have to be evaluated by SQLite to give their
            // bytes.
            std::string into = " (\"" + column[0] + "\") VALUES (" + value + ")";
            auto sql = db.raw("INSERT INTO \"S.SQLFORM\"" + into);
            auto fn = db.raw("INSERT INTO \"S.FN\"" + into);
            EXPECT_EQ(fn.ok, sql.ok) << column[0] << " = " << value << ": " << sql.error;
            // Equal success is not enough: a refusal also has to carry the same message, and with
            // it the same constraint name.
            EXPECT_EQ(fn.error, sql.error) << column[0] << " = " << value;
        }
    }
    // Both outcomes occur in every column: a table of values that one check passes whole, or
    // refuses whole, would show little.
    const std::string total = std::to_string(std::size(kDifferentialValues) - 1);  // not NULL
    // Each accepted insert left one row with a single filled column, so the non-NULL values of a
    // column count what it accepted. A count equal to total, which leaves out the NULL entry,
    // would mean that nothing was refused.
    for (const auto& column : columns.rows) {
        auto r = db.raw("SELECT count(*) > 0 AND count(*) < " + total + " FROM \"S.FN\" WHERE \"" +
                        column[0] + "\" IS NOT NULL");
        EXPECT_EQ(r.rows[0][0], "1") << column[0];
    }
}

// The days about the end of February and of other months, of every year SQLite's dates reach,
// written as DATE and as TIMESTAMP values: the function passes exactly the dates the SQL form
// passed.
TEST(ValueChecks, TheFunctionPassesTheDatesTheSqlFormPassed) {
    TestDb db;
    // y runs from -4714 to 10000, which is 14715 years, and md adds eight month and day pairs:
    // 14715 * 8 = 117720 dates. The sign is written apart from the digits, so that year -1 gives
    // -0001; printf with %04d alone would give -001. date() with '+0 days' normalizes its input:
    // 2023-02-29 comes back as 2023-03-01, which differs from the text and so marks it invalid.
    auto r = db.raw(
        R"(WITH RECURSIVE y(v) AS (SELECT -4714 UNION ALL SELECT v + 1 FROM y WHERE v < 10000),
  md(m, d) AS (VALUES (1, 0), (1, 32), (2, 28), (2, 29), (2, 30), (3, 1), (4, 31), (12, 31)),
  s(dt) AS (SELECT printf('%s%04d-%02d-%02d', CASE WHEN y.v < 0 THEN '-' ELSE '' END, abs(y.v), m, d)
            FROM y, md),
  t(dt, ts) AS (SELECT dt, dt || '-23.59.59.000000' FROM s)
SELECT count(*), sum(date(dt, '+0 days') IS dt),
  sum(zbk_vc('DATE', dt) IS NOT (date(dt, '+0 days') IS dt)),
  sum(zbk_vc('TIMESTAMP', ts) IS NOT coalesce(ts GLOB coalesce(strftime('%Y-%m-%d-%H.[0-5][0-9].[0-5][0-9].[0-9][0-9][0-9][0-9][0-9][0-9]', substr(ts, 1, 10), substr(ts, 12, 2) || ' hours'), '[]'), 0))
FROM t)");
    ASSERT_TRUE(r.ok) << r.error;
    // Shows that the whole series was built; a shorter one could miss a difference.
    EXPECT_EQ(r.rows[0][0], "117720");
    // If both forms refused every date, the two difference counts below would be 0 as well.
    EXPECT_NE(r.rows[0][1], "0");
    // IS NOT yields 1 where the two verdicts differ and treats NULL as a value, so the sum counts
    // disagreements.
    EXPECT_EQ(r.rows[0][2], "0") << "dates passed by one form only";
    EXPECT_EQ(r.rows[0][3], "0") << "timestamps passed by one form only";
}

// 'now' is no value of the column's type: the SQL form's date() failed the statement on it; the
// function refuses it as any other malformed value.
TEST(ValueChecks, NowIsAMalformedDate) {
    TestDb db;
    ASSERT_TRUE(db.run(kFunctionFormTable).ok);
    // The message is that of an ordinary refused value. 'now' can't join kDifferentialValues for
    // this reason: the test there demands the same error from both forms.
    EXPECT_EQ(db.raw("INSERT INTO \"S.FN\" (DT) VALUES ('now')").error,
              "CHECK constraint failed: zbk_ts_DT");
    EXPECT_EQ(db.raw("INSERT INTO \"S.FN\" (TS) VALUES ('now')").error,
              "CHECK constraint failed: zbk_ts_TS");
}

// The function reads its type from its first operand; one it does not know fails the write.
TEST(ValueChecks, AnUnknownTypeFailsTheWrite) {
    TestDb db;
    // The checks are written by hand. The CREATE succeeds although neither type is known, as
    // zbk_vc judges its type when a row is written. NUMBER(5) fails by its name, DECIMAL(40,2) by
    // its digits: DECIMAL(31,2) is accepted above.
    ASSERT_TRUE(db.raw("CREATE TABLE \"S.X\" (A INT CONSTRAINT \"zbk_range_A\" CHECK "
                       "(zbk_vc('NUMBER(5)', A)), B INT CONSTRAINT \"zbk_range_B\" CHECK "
                       "(zbk_vc('DECIMAL(40,2)', B)))")
                    .ok);
    // The error is the function's own text and not a "CHECK constraint failed" message, so an
    // unknown type can be told from a refused value.
    EXPECT_EQ(db.raw("INSERT INTO \"S.X\" (A) VALUES (1)").error, "zbk_vc: unknown column type");
    EXPECT_EQ(db.raw("INSERT INTO \"S.X\" (B) VALUES (1)").error, "zbk_vc: unknown column type");
    // NULL passes the checks of the known types, but the type is judged even when there is no
    // value to test.
    EXPECT_EQ(db.raw("INSERT INTO \"S.X\" (A, B) VALUES (NULL, NULL)").error,
              "zbk_vc: unknown column type");
}

TEST(ValueChecks, UpdateIsCheckedLikeInsert) {
    TestDb db;
    ASSERT_TRUE(db.run("CREATE TABLE S.U (C CHAR(2), N SMALLINT)").ok);
    // The updates need a row: an UPDATE that touches none checks nothing and reports no error.
    ASSERT_TRUE(db.run("INSERT INTO S.U VALUES ('a', 1)").ok);
    EXPECT_EQ(db.run("UPDATE S.U SET C = 'abc'").error, "CHECK constraint failed: zbk_len_C");
    // The check sees the computed result: N holds 1, so the new value is 40000, above 32767.
    EXPECT_EQ(db.run("UPDATE S.U SET N = N * 40000").error, "CHECK constraint failed: zbk_range_N");
}

TEST(ValueChecks, CharComparesIgnoringTrailingBlanks) {
    TestDb db;
    ASSERT_TRUE(db.run("CREATE TABLE S.T (C CHAR(5), V VARCHAR(5), B CHAR(2) FOR BIT DATA)").ok);
    // Three rows, but two distinct values once trailing blanks are ignored, which explains the
    // counts of 2 and 3 below. B holds the same pair as bytes, X'41' and X'4120', and there the
    // two stay different.
    ASSERT_TRUE(db.run("INSERT INTO S.T VALUES ('a', 'a', X'41'), ('a  ', 'a ', X'4120'), "
                       "('b', 'b', X'42')")
                    .ok);
    // Comparisons with literals, markers, between columns.
    EXPECT_EQ(db.run("SELECT COUNT(*) FROM S.T WHERE C = 'a   '").rows[0][0], "2");
    // A bound value has no collation of its own, so the column's rule has to decide, as it does
    // for a literal.
    EXPECT_EQ(db.run("SELECT COUNT(*) FROM S.T WHERE C = ?", values("'a'")).rows[0][0], "2");
    EXPECT_EQ(db.run("SELECT COUNT(*) FROM S.T WHERE V = 'a'").rows[0][0], "2");
    // Compares within a row: 'a' with 'a', 'a  ' with 'a ', 'b' with 'b'; all three match.
    EXPECT_EQ(db.run("SELECT COUNT(*) FROM S.T WHERE C = V").rows[0][0], "3");
    EXPECT_EQ(db.run("SELECT COUNT(*) FROM S.T WHERE C IN ('a', 'c')").rows[0][0], "2");
    // DISTINCT, COUNT(DISTINCT), GROUP BY, UNION.
    EXPECT_EQ(db.run("SELECT DISTINCT C FROM S.T").rows.size(), 2u);
    EXPECT_EQ(db.run("SELECT COUNT(DISTINCT C) FROM S.T").rows[0][0], "2");
    EXPECT_EQ(db.run("SELECT C, COUNT(*) FROM S.T GROUP BY C").rows.size(), 2u);
    // Three C values and three V values merge into two rows; which spelling of 'a' comes out is
    // left open.
    EXPECT_EQ(db.run("SELECT C FROM S.T UNION SELECT V FROM S.T").rows.size(), 2u);
    // Bytes keep every byte.
    EXPECT_EQ(db.run("SELECT COUNT(DISTINCT B) FROM S.T").rows[0][0], "3");
    EXPECT_EQ(db.run("SELECT COUNT(*) FROM S.T WHERE B = X'41'").rows[0][0], "1");
    // ORDER BY puts 'a' and 'a  ' together before 'b'.
    auto ordered = db.run("SELECT C FROM S.T ORDER BY C DESC");
    ASSERT_EQ(ordered.rows.size(), 3u);
    // Only the first row is compared: 'a' and 'a  ' are equal to the sort and may follow in either
    // order.
    EXPECT_EQ(ordered.rows[0][0], "b");
}

// Indexes and primary keys have to compare the way the column does; byte by byte, 'ab' and 'ab  '
// would be two keys.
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
    // 3000000000 is above 2147483647 but fits in 64 bits, so a rowid column would take it.
    EXPECT_EQ(db.run("INSERT INTO S.Q VALUES (3000000000)").error,
              "CHECK constraint failed: zbk_range_ID");
    // On NULL, SQLite would give a rowid column the next number; here NULL has to be an error.
    EXPECT_FALSE(db.run("INSERT INTO S.Q VALUES (NULL)").ok);
}

TEST(ValueChecks, DefaultsAndDeclaredTypes) {
    TestDb db;
    // Mixes WITH DEFAULT without a value, where the type decides what is stored, with given values
    // such as 'q' and -7.
    ASSERT_TRUE(db.run("CREATE TABLE S.T (K INT, C CHAR(3) NOT NULL WITH DEFAULT, "
                       "V VARCHAR(3) WITH DEFAULT, N SMALLINT NOT NULL WITH DEFAULT, "
                       "TS TIMESTAMP NOT NULL WITH DEFAULT, X CHAR(2) DEFAULT 'q', "
                       "Y INT WITH DEFAULT -7, Z TIMESTAMP DEFAULT CURRENT TIMESTAMP, "
                       "B CHAR(2) FOR BIT DATA WITH DEFAULT)")
                    .ok);
    ASSERT_TRUE(db.run("INSERT INTO S.T (K) VALUES (1)").ok);  // the defaults pass the checks
    // TS is compared by its length: 10 characters of date, a hyphen, 8 of time, a dot and 6 digits
    // make 26.
    auto r = db.raw("SELECT C, V, N, X, Y, length(TS), B FROM \"S.T\"");
    ASSERT_TRUE(r.ok) << r.error;
    // A default without a value fills CHAR(3) with three blanks and CHAR(2) FOR BIT DATA with two,
    // whereas the given 'q' is stored as written, with no blank added.
    EXPECT_EQ(r.rows[0], (std::vector<std::string>{"   ", "", "0", "q", "-7", "26", "  "}));
    // Declared types as the runtime reads them back with sqlite3_column_decltype.
    auto types = db.raw("SELECT type, \"notnull\" FROM pragma_table_info('S.T')");
    std::vector<std::string> decl;
    for (auto& row : types.rows) decl.push_back(row[0]);
    // The stored type can differ from the text of the CREATE: INT reads back as INTEGER, and
    // CHAR(2) FOR BIT DATA as BITCHAR(2), which tells it from plain CHAR.
    EXPECT_EQ(decl,
              (std::vector<std::string>{"INTEGER", "CHAR(3)", "VARCHAR(3)", "SMALLINT", "TIMESTAMP",
                                        "CHAR(2)", "INTEGER", "TIMESTAMP", "BITCHAR(2)"}));
}

TEST(ValueChecks, AlterAddNotNullWithDefaultOnTableWithRows) {
    TestDb db;
    ASSERT_TRUE(db.run("CREATE TABLE RZV.QMXSNAP_UOW (QMXSNAP_UOWID CHAR(10) NOT NULL)").ok);
    // The row has to exist before the ALTERs: SQLite adds a NOT NULL column only with a non-NULL
    // default, and this row shows the value that existing rows get.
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
    // Existing rows get one blank for CHAR(1), 0 for SMALLINT and a fixed timestamp in year 1. The
    // last is a constant, as SQLite takes no current time as default for a column added to a table
    // with rows.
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
    // CHANGES reads as Y and NONE as N. The catalog gives the owner and the table name apart, so
    // PC1 appears without its U.
    EXPECT_EQ(r.rows, (std::vector<std::vector<std::string>>{{"PC1", "Y"}, {"PC2", "N"}}));
}

TEST(ValueChecks, LikeIsCaseSensitiveForLiteralPatterns) {
    TestDb db;
    ASSERT_TRUE(db.run("CREATE TABLE S.T (C VARCHAR(10))").ok);
    // 'Abc' differs by case only; 'a*c' and 'a_c' contain characters that are wildcards, * in GLOB
    // and _ in LIKE.
    ASSERT_TRUE(db.run("INSERT INTO S.T VALUES ('Abc'), ('abc'), ('a*c'), ('a_c')").ok);
    // SQLite's own LIKE ignores the case of ASCII letters and would count 'Abc' too, giving 4.
    EXPECT_EQ(db.run("SELECT COUNT(*) FROM S.T WHERE C LIKE 'a%'").rows[0][0], "3");
    EXPECT_EQ(db.run("SELECT COUNT(*) FROM S.T WHERE C LIKE 'a_c'").rows[0][0], "3");
    // The star is an ordinary character in LIKE; taken as a GLOB wildcard it would match three
    // rows.
    EXPECT_EQ(db.run("SELECT COUNT(*) FROM S.T WHERE C LIKE 'a*c'").rows[0][0], "1");
    // Only 'Abc' is left out; with case ignored the count would be 0.
    EXPECT_EQ(db.run("SELECT COUNT(*) FROM S.T WHERE C NOT LIKE 'A%'").rows[0][0], "3");
}

}  // namespace
