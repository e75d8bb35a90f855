// The order rows come in, the same on both engines: NULL sorts before every value, rows with
// equal sort keys and the rows of SELECT DISTINCT come in the order the table is read (the order
// they were inserted in), and a DISTINCT subquery of a predicate still finds its rows.
#include "fixture.h"

namespace rt {
namespace {

class RowOrder : public Runtime {
protected:
    void SetUp() override {
        Runtime::SetUp();
        make_server("SRV1");
        // Inserted neither in key order nor in reverse.
        admin_sql("SRV1",
                  "CREATE TABLE T (K CHAR(2), V VARCHAR(8), N INTEGER);"
                  "INSERT INTO T (K, V, N) VALUES ('b', 'first', 1), (NULL, 'null1', 2), "
                  "('a', 'second', 3), ('b', 'third', 4), ('a', 'fourth', 5), (NULL, 'null2', 6), "
                  "('c', 'fifth', 7), ('b', 'sixth', 8);");
        ASSERT_EQ(connect("SRV1"), "00000");
    }
};

TEST_F(RowOrder, EqualKeysKeepTheOrderReadAndNullSortsFirst) {
    struct Case {
        const char* select;
        Rows rows;
    };
    const Case cases[] = {
        {"SELECT V FROM T ORDER BY K",
         {{"null1"},
          {"null2"},
          {"second"},
          {"fourth"},
          {"first"},
          {"third"},
          {"sixth"},
          {"fifth"}}},
        {"SELECT V FROM T ORDER BY K DESC",
         {{"fifth"},
          {"first"},
          {"third"},
          {"sixth"},
          {"second"},
          {"fourth"},
          {"null1"},
          {"null2"}}},
        {"SELECT V FROM T WHERE N > 1 ORDER BY 1 ASC",
         {{"fifth"}, {"fourth"}, {"null1"}, {"null2"}, {"second"}, {"sixth"}, {"third"}}},
        {"SELECT DISTINCT K FROM T", {{"b "}, {"\\N"}, {"a "}, {"c "}}},
        {"SELECT DISTINCT K, N / 4 FROM T WHERE N < 8",
         {{"b ", "0"},
          {"\\N", "0"},
          {"a ", "0"},
          {"b ", "1"},
          {"a ", "1"},
          {"\\N", "1"},
          {"c ", "1"}}},
        {"SELECT V FROM T WHERE K IN (SELECT DISTINCT K FROM T WHERE N > 6) ORDER BY N",
         {{"first"}, {"third"}, {"fifth"}, {"sixth"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(query(c.select, static_cast<int>(c.rows[0].size())), c.rows) << c.select;
}

}  // namespace
}  // namespace rt
