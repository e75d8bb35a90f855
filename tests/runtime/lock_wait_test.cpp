// A SQLite server file that another program holds in a write transaction: a unit of work waits
// for it up to the lock timeout, also one that reads before it writes; a hold that outlasts the
// wait is 57033 naming the server; an interruption ends the wait.
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "fixture.h"
#include "sqlite/sqlite_value_check.h"

namespace rt {
namespace {

class LockWait : public Runtime {
protected:
    void SetUp() override {
        Runtime::SetUp();
        if (on_postgres()) return;
        make_server("SRV1");
        admin_sql("SRV1", "CREATE TABLE T (K INTEGER NOT NULL)");
    }

    // Another program's connection to the file, in a write transaction that has inserted `k`.
    sqlite3* hold(int k) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open((instance() / "servers" / "SRV1.db").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(zbk::engine::register_value_check(db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        std::string insert = "INSERT INTO \"DBA1.T\" (K) VALUES (" + std::to_string(k) + ")";
        EXPECT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        return db;
    }
    static void release(sqlite3* db) {
        EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
};

TEST_F(LockWait, AUnitOfWorkThatReadsFirstWaitsForTheWriter) {
    RT_SQLITE_ONLY();
    setenv("ZBK_LOCK_TIMEOUT_MS", "10000", 1);
    sqlite3* other = hold(1);
    std::thread later([other] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        release(other);
    });
    ASSERT_EQ(connect("SRV1"), "00000");
    // One unit of work: a read, then a write decided by it.
    ASSERT_EQ(prepare(1, "SELECT K FROM T"), "00000");
    ASSERT_EQ(open(1), "00000");
    int32_t k = 0;
    EXPECT_EQ(fetch(1, {int_value(&k)}), "00000");
    EXPECT_EQ(k, 1);  // what the other program committed while the unit of work waited
    EXPECT_EQ(close(1), "00000");
    EXPECT_EQ(immediate("INSERT INTO T (K) VALUES (2)"), "00000");
    EXPECT_EQ(commit(), "00000");
    later.join();
    EXPECT_EQ(admin_query("SRV1", "SELECT K FROM T ORDER BY K"), (Rows{{"1"}, {"2"}}));
}

TEST_F(LockWait, AHoldPastTheWaitIsBusyNamingTheServer) {
    RT_SQLITE_ONLY();
    setenv("ZBK_LOCK_TIMEOUT_MS", "500", 1);
    sqlite3* other = hold(1);
    ASSERT_EQ(connect("SRV1"), "00000");
    EXPECT_EQ(prepare(1, "SELECT K FROM T"), "57033");
    EXPECT_EQ(ca.sqlcode, -913);
    EXPECT_EQ(tokens(ca)[0], "SRV1");
    release(other);
    // The same again once the other program is done.
    EXPECT_EQ(prepare(1, "SELECT K FROM T"), "00000");
    EXPECT_EQ(immediate("INSERT INTO T (K) VALUES (2)"), "00000");
    EXPECT_EQ(commit(), "00000");
    EXPECT_EQ(admin_query("SRV1", "SELECT K FROM T ORDER BY K"), (Rows{{"1"}, {"2"}}));
}

// The wait is 60 s: an interruption, during the wait or before the statement (where there was
// nothing to cancel), fails it at once with 57014, and so every wait until the caller rolls back;
// after that a statement waits for the other program again.
TEST_F(LockWait, AnInterruptionEndsTheWaitUntilTheCallerRollsBack) {
    RT_SQLITE_ONLY();
    setenv("ZBK_LOCK_TIMEOUT_MS", "60000", 1);
    sqlite3* other = hold(1);
    ASSERT_EQ(connect("SRV1"), "00000");
    {
        InterruptAlarm during(300, 0);
        EXPECT_EQ(prepare(1, "SELECT K FROM T"), "57014");
        EXPECT_EQ(ca.sqlcode, -952);
    }
    EXPECT_EQ(prepare(1, "SELECT K FROM T"), "57014");
    EXPECT_EQ(rollback(), "00000");

    zbk_interrupt();
    EXPECT_EQ(prepare(1, "SELECT K FROM T"), "57014");
    EXPECT_EQ(rollback(), "00000");

    std::thread later([other] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        release(other);
    });
    EXPECT_EQ(prepare(1, "SELECT K FROM T"), "00000");
    EXPECT_EQ(immediate("INSERT INTO T (K) VALUES (2)"), "00000");
    EXPECT_EQ(commit(), "00000");
    later.join();
    EXPECT_EQ(admin_query("SRV1", "SELECT K FROM T ORDER BY K"), (Rows{{"1"}, {"2"}}));
}

}  // namespace
}  // namespace rt
