// The utility's workload: every statement text translates, with its markers counted, and runs
// against an in-memory database whose tables were made by translating the fixture's DDL.
#include <gtest/gtest.h>

#include "test_db.h"
#include "workload.h"

namespace {

using sqltest::TestDb;
using sqltest::WorkItem;

int markers(const std::string& text) {
    int n = 0;
    bool in_string = false;
    for (char c : text) {
        if (c == '\'') in_string = !in_string;
        if (c == '?' && !in_string) ++n;
    }
    return n;
}

void run_all(TestDb& db, const std::vector<WorkItem>& items, const char* phase) {
    for (const WorkItem& w : items) {
        SCOPED_TRACE(std::string(phase) + ": " + w.text);
        auto t = zbk::sql::translate(w.text, zbk::sql::Context{"ME"});
        ASSERT_TRUE(t.ok) << t.message;
        EXPECT_EQ(t.param_count, markers(w.text));
        std::vector<std::string> params = sqltest::values(w.params);
        ASSERT_EQ(static_cast<int>(params.size()), t.param_count);
        auto r = db.raw(t.sqlite, params);
        if (w.rows == -2) {
            // An object the utility tests for first: SQLite reports it missing.
            EXPECT_FALSE(r.ok);
            EXPECT_NE(r.error.find("no such table"), std::string::npos) << r.error;
            continue;
        }
        ASSERT_TRUE(r.ok) << t.sqlite << "\n" << r.error;
        if (w.rows >= 0) {
            EXPECT_EQ(static_cast<int>(r.rows.size()), w.rows) << t.sqlite;
        }
    }
}

TEST(Workload, MigrateThenCleanup) {
    TestDb db;
    run_all(db, sqltest::fixture(), "fixture");
    run_all(db, sqltest::migrate_run(), "migrate");
    run_all(db, sqltest::cleanup_run(), "cleanup");
    // Only the current-layout tables and the small tables are left.
    auto left = db.raw("SELECT NAME FROM \"SYSQMX.SYSTABLES\" WHERE CREATOR = 'RZV' AND "
                       "NAME LIKE 'QMXSNAP_CD%'");
    EXPECT_TRUE(left.rows.empty());
}

TEST(Workload, MigrateThenFallback) {
    TestDb db;
    run_all(db, sqltest::fixture(), "fixture");
    run_all(db, sqltest::migrate_run(), "migrate");
    run_all(db, sqltest::fallback_run(), "fallback");
    // The version-1 tables are back with their rows and the values carried back.
    auto pc = db.raw("SELECT QMXSNAP_LOGMARKER, hex(PRUNE_LIMIT_SEQ) FROM \"OWNER.PC1\"");
    ASSERT_TRUE(pc.ok) << pc.error;
    EXPECT_EQ(pc.rows, (std::vector<std::vector<std::string>>{
                           {"2024-03-03-03.03.03.000003", "00000000000000000009"}}));
    auto cd = db.run("SELECT COUNT(*) FROM RZV.QMXSNAP_CD_CNTL");
    EXPECT_EQ(cd.rows[0][0], "2");
    auto capture = db.raw("SELECT DATACAPTURE FROM \"SYSQMX.SYSTABLES\" WHERE CREATOR = 'lcown'");
    EXPECT_EQ(capture.rows, (std::vector<std::vector<std::string>>{{"Y"}}));
}

}  // namespace

namespace {

// Every cut-off form of every workload statement is either translated or refused with 42601
// and a named token: the parser never reads past the end or passes half a statement on.
TEST(Workload, TruncatedStatementsAreRefusedCleanly) {
    std::vector<WorkItem> all = sqltest::fixture();
    for (auto part : {sqltest::migrate_run(), sqltest::cleanup_run(), sqltest::fallback_run()})
        all.insert(all.end(), part.begin(), part.end());
    for (const WorkItem& w : all) {
        for (size_t n = 0; n < w.text.size(); ++n) {
            auto t = zbk::sql::translate(w.text.substr(0, n), zbk::sql::Context{"ME"});
            if (t.ok) continue;
            ASSERT_EQ(t.sqlstate, "42601") << w.text.substr(0, n);
            ASSERT_FALSE(t.token.empty()) << w.text.substr(0, n);
        }
    }
}

}  // namespace
