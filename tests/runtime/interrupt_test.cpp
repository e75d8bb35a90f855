// zbk_interrupt called from a signal handler while a long statement runs: the statement fails
// with 57014 (SQLCODE -952), the unit of work stays the caller's to roll back, and the
// operations after it run as usual. A call while nothing runs cancels nothing.
#include "fixture.h"

namespace rt {
namespace {

class Interrupt : public Runtime {
protected:
    void SetUp() override {
        Runtime::SetUp();
        make_server("SRV1");
        std::string rows = "CREATE TABLE T (N INTEGER);";
        for (int i = 0; i < 100; ++i)
            rows += "INSERT INTO T (N) VALUES (" + std::to_string(i) + ");";
        admin_sql("SRV1", rows);
        ASSERT_EQ(connect("SRV1"), "00000");
    }
};

TEST_F(Interrupt, TheStatementInProgressFailsAndTheNextRunsAsUsual) {
    EXPECT_EQ(immediate("INSERT INTO T (N) VALUES (-1)"), "00000");
    // A hundred million rows to count: minutes of work unless it is cancelled.
    ASSERT_EQ(prepare(1, "SELECT COUNT(*) FROM T A, T B, T C, T D"), "00000");
    std::string failed;
    sqlca seen = {};
    {
        // Every 20 ms, so that the statement is cancelled however late it starts.
        InterruptAlarm interrupting(20, 20);
        failed = open(1);
        seen = ca;
        if (failed == "00000") {
            int32_t n = 0;
            failed = fetch(1, {{ZBK_INTEGER, 4, &n, nullptr}});
            seen = ca;
        }
    }
    EXPECT_EQ(failed, "57014");
    EXPECT_EQ(seen.sqlcode, -952);

    // Nothing runs now: a call cancels nothing, and the unit of work is there to roll back.
    zbk_interrupt();
    EXPECT_EQ(query("SELECT COUNT(*) FROM T", 1), (Rows{{"101"}}));
    EXPECT_EQ(rollback(), "00000");
    EXPECT_EQ(query("SELECT COUNT(*) FROM T", 1), (Rows{{"100"}}));
    EXPECT_EQ(immediate("INSERT INTO T (N) VALUES (-2)"), "00000");
    EXPECT_EQ(commit(), "00000");
    EXPECT_EQ(admin_query("SRV1", "SELECT COUNT(*) FROM T"), (Rows{{"101"}}));
}

}  // namespace
}  // namespace rt
