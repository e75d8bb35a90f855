// Host values on real servers: CHAR(n) padding and trailing-blank-insensitive comparison,
// DISTINCT and unique keys, NULL with and without an indicator, strings cut to fit, numbers out
// of range, bytes and long texts, and the special registers.
#include <cstring>

#include "fixture.h"

namespace rt {
namespace {

// Each test gets a new SRV1 with an empty table C and is connected to it as DBA1. Rows from one
// test therefore cannot meet the unique index in another.
class HostValues : public Runtime {
protected:
    void SetUp() override {
        Runtime::SetUp();
        make_server("SRV1");
        // K alone is NOT NULL, so a test can insert just the columns it is about. The table is
        // made through the admin interface before the connection opens.
        admin_sql("SRV1", "CREATE TABLE C (K CHAR(6) NOT NULL, V VARCHAR(10), N INTEGER, B BIGINT,"
                          " X CHAR(4) FOR BIT DATA, L VARCHAR(300));"
                          "CREATE UNIQUE INDEX CK ON C (K);");
        ASSERT_EQ(connect("SRV1"), "00000");
    }
};

TEST_F(HostValues, CharIsPaddedAndComparesWithoutTrailingBlanks) {
    // Seven bytes hold the six characters of CHAR(6) and the terminating zero, and eleven do the
    // same for VARCHAR(10).
    char k[7] = "ab", v[11] = "ab";
    ASSERT_EQ(prepare(1, "INSERT INTO C (K, V) VALUES (?, ?)"), "00000");
    ASSERT_EQ(execute(1, {char_value(k, sizeof k), char_value(v, sizeof v)}), "00000");
    EXPECT_EQ(ca.sqlerrd[2], 1);
    // CHAR(6) comes back padded, VARCHAR as stored.
    EXPECT_EQ(query("SELECT K, V FROM C", 2), (Rows{{"ab    ", "ab"}}));
    // Trailing blanks do not count in comparisons, in either direction.
    EXPECT_EQ(query("SELECT V FROM C WHERE K = 'ab'", 1).size(), 1u);
    // The literals carry a different number of blanks than the stored values: K is stored with
    // four and compared with three, V is stored with none and compared with two.
    EXPECT_EQ(query("SELECT V FROM C WHERE K = 'ab   ' AND V = 'ab  '", 1).size(), 1u);
    // Nor in unique keys and DISTINCT.
    EXPECT_EQ(immediate("INSERT INTO C (K, V) VALUES ('ab  ', 'ab   ')"), "23505");
    // This V differs from the first row's only in trailing blanks, which sets up the DISTINCT
    // check. The insert also shows that the duplicate key before it failed alone and left the
    // connection usable.
    EXPECT_EQ(immediate("INSERT INTO C (K, V) VALUES ('cd', 'ab   ')"), "00000");
    // PostgreSQL's varchar keeps trailing blanks apart in DISTINCT (zbk/ENGINES.md).
    if (!on_postgres()) {
        // Two rows are stored, "ab" and "ab" with three blanks, and DISTINCT must fold them into
        // one.
        EXPECT_EQ(query("SELECT DISTINCT V FROM C", 1).size(), 1u);
    }
}

TEST_F(HostValues, NullNeedsAnIndicator) {
    char k[7] = "n1", v[11] = "x";
    // A negative indicator makes the parameter NULL, whatever its buffer holds, so the "x" is not
    // stored.
    int16_t v_ind = -1;
    ASSERT_EQ(prepare(1, "INSERT INTO C (K, V) VALUES (?, ?)"), "00000");
    ASSERT_EQ(execute(1, {char_value(k, sizeof k), char_value(v, sizeof v, &v_ind)}), "00000");

    ASSERT_EQ(prepare(2, "SELECT K, V FROM C"), "00000");
    ASSERT_EQ(open(2), "00000");
    char ko[7] = "-----", vo[11] = "untouched";
    // V is NULL and its host value has no indicator to say so, hence the error instead of a row.
    EXPECT_EQ(fetch(2, {char_value(ko, sizeof ko), char_value(vo, sizeof vo)}), "22002");
    EXPECT_EQ(ca.sqlcode, -305);
    // K comes before V and could have been stored by itself, so the untouched dashes show that the
    // row is checked as a whole before anything is written.
    EXPECT_STREQ(ko, "-----") << "a refused row writes nothing";
    EXPECT_EQ(close(2), "00000");

    // Opening the cursor again returns to the same row, this time fetched with an indicator for V.
    ASSERT_EQ(open(2), "00000");
    int16_t ind = 0;
    EXPECT_EQ(fetch(2, {char_value(ko, sizeof ko), char_value(vo, sizeof vo, &ind)}), "00000");
    EXPECT_EQ(ind, -1);
    EXPECT_STREQ(ko, "n1    ");
}

TEST_F(HostValues, LongStringIsCutWithWarning) {
    ASSERT_EQ(immediate("INSERT INTO C (K, V) VALUES ('c', 'abcdefghij')"), "00000");
    ASSERT_EQ(prepare(1, "SELECT V FROM C"), "00000");
    ASSERT_EQ(open(1), "00000");
    // Room for four characters and the terminating zero, so "abcdefghij" arrives as "abcd".
    char v[5];
    int16_t ind = 0;
    EXPECT_EQ(fetch(1, {char_value(v, sizeof v, &ind)}), "01004");
    // A cut string is a warning: SQLCODE stays 0, and the SQLSTATE and the warning flags alone
    // report it.
    EXPECT_EQ(ca.sqlcode, 0);
    EXPECT_STREQ(v, "abcd");
    EXPECT_EQ(ind, 10) << "the indicator holds the original length";
    EXPECT_EQ(ca.sqlwarn[0], 'W');
    EXPECT_EQ(ca.sqlwarn[1], 'W');
}

TEST_F(HostValues, NumbersMustFitTheirHostValue) {
    // 70000 is beyond the 32767 of a SMALLINT but fits an INTEGER. 1099511627776 is 2 to the 40th
    // and fits neither.
    ASSERT_EQ(immediate("INSERT INTO C (K, N, B) VALUES ('a', 70000, 1099511627776)"), "00000");
    ASSERT_EQ(prepare(1, "SELECT N, B FROM C"), "00000");
    int16_t small = 0;
    int32_t n = 0, b = 0;
    ASSERT_EQ(open(1), "00000");
    EXPECT_EQ(fetch(1, {small_value(&small)}), "22003");
    EXPECT_EQ(close(1), "00000");
    ASSERT_EQ(open(1), "00000");
    // N fits its host value and B does not, so one column out of range is enough to refuse the
    // row.
    EXPECT_EQ(fetch(1, {int_value(&n), int_value(&b)}), "22003");
    EXPECT_EQ(close(1), "00000");
    ASSERT_EQ(open(1), "00000");
    // B has no host value here, so its size no longer matters and the fetch succeeds with just a
    // warning flag.
    EXPECT_EQ(fetch(1, {int_value(&n)}), "00000");
    EXPECT_EQ(n, 70000);
    EXPECT_EQ(ca.sqlwarn[3], 'W') << "fewer host values than columns";

    // Bound numbers go in as numbers.
    int16_t s_in = -7;
    int32_t i_in = 123456;
    ASSERT_EQ(prepare(2, "UPDATE C SET N = ? WHERE N = ?"), "00000");
    int32_t old = 70000;
    EXPECT_EQ(execute(2, {int_value(&i_in), int_value(&old)}), "00000");
    EXPECT_EQ(prepare(3, "SELECT COUNT(*) FROM C WHERE N = ? OR N = ?"), "00000");
    // The update has turned 70000 into 123456. No row has -7, so the count of 1 comes from the
    // second parameter alone, and it would be 0 had the numbers been bound as text that matches
    // nothing.
    ASSERT_EQ(open(3, {small_value(&s_in), int_value(&i_in)}), "00000");
    int16_t count = 0;
    EXPECT_EQ(fetch(3, {small_value(&count)}), "00000");
    EXPECT_EQ(count, 1);
}

TEST_F(HostValues, BytesAndLongTextRoundTrip) {
    struct {
        int16_t len;
        // The zero byte and 0xFF show that the value goes by its length field and does not end at
        // a zero.
        unsigned char data[10];
    } x_in{4, {0x00, 0x01, 0xFF, 0x41}}, x_out{};
    std::string long_text(280, 'q');
    struct {
        int16_t len;
        char data[300];
    } l_in{}, l_out{}, l_short{};
    l_in.len = static_cast<int16_t>(long_text.size());
    std::memcpy(l_in.data, long_text.data(), long_text.size());
    char k[7] = "b";
    ASSERT_EQ(prepare(1, "INSERT INTO C (K, X, L) VALUES (?, ?, ?)"), "00000");
    // The sizes 10 and 300 are the capacity of the data arrays, without the two-byte length in
    // front. The lengths in use, 4 and 280, come from the structs.
    ASSERT_EQ(execute(1, {char_value(k, sizeof k), zbk_value{ZBK_LBYTES, 10, &x_in, nullptr},
                          zbk_value{ZBK_LTEXT, 300, &l_in, nullptr}}),
              "00000");
    EXPECT_EQ(query("SELECT K FROM C WHERE X = X'0001FF41'", 1).size(), 1u);

    // L is selected twice, to be fetched once into a buffer that holds it and once into one that
    // is too small.
    ASSERT_EQ(prepare(2, "SELECT X, L, L FROM C"), "00000");
    ASSERT_EQ(open(2), "00000");
    int16_t ind = 0;
    // The third value alone causes the warning: 280 characters go into room for 100, so its length
    // becomes 100 and its indicator 280. The other two must still arrive whole.
    EXPECT_EQ(fetch(2, {zbk_value{ZBK_LBYTES, 10, &x_out, nullptr},
                        zbk_value{ZBK_LTEXT, 300, &l_out, nullptr},
                        zbk_value{ZBK_LTEXT, 100, &l_short, &ind}}),
              "01004");
    EXPECT_EQ(x_out.len, 4);
    EXPECT_EQ(std::memcmp(x_out.data, x_in.data, 4), 0);
    // The text is built from the length field, as this type is not read up to a terminating zero.
    EXPECT_EQ(std::string(l_out.data, static_cast<size_t>(l_out.len)), long_text);
    EXPECT_EQ(l_short.len, 100);
    EXPECT_EQ(ind, 280);
}

TEST_F(HostValues, SpecialRegistersHaveOneValuePerStatement) {
    ASSERT_EQ(immediate("INSERT INTO C (K) VALUES ('a')"), "00000");
    // Asking for the timestamp twice in one statement shows whether the clock is read once for
    // both.
    Rows r = query("SELECT CURRENT TIMESTAMP, CURRENT TIMESTAMP, USER, CURRENT SERVER FROM C", 4);
    ASSERT_EQ(r.size(), 1u);
    // The form is yyyy-mm-dd-hh.mm.ss.ffffff: ten characters of date, a dash at index 10, the
    // first dot at 13, and 26 characters in all with six digits of fraction.
    EXPECT_EQ(r[0][0].size(), 26u);
    EXPECT_EQ(r[0][0][10], '-');
    EXPECT_EQ(r[0][0][13], '.');
    EXPECT_EQ(r[0][0], r[0][1]);
    EXPECT_EQ(r[0][2], "DBA1");
    EXPECT_EQ(r[0][3], "SRV1");
}

}  // namespace
}  // namespace rt
