// Kept server files (zbk_keep_files): a SQLite server reached again through its kept file reads
// what another program changed there meanwhile, a file put in the place of another is the new
// one, every departure still makes the server's commits durable, and the kept files close (which
// removes their logs) when keeping ends.
#include <sqlite3.h>

#include "common/stats.h"
#include "fixture.h"
#include "sqlite/sqlite_engine.h"

namespace rt {
namespace {

class KeptFiles : public Runtime {
protected:
    void SetUp() override {
        RT_SQLITE_ONLY();
        Runtime::SetUp();
    }
    void TearDown() override {
        zbk_connect_reset(&ca);
        zbk::engine::keep_sqlite_files(false);
        Runtime::TearDown();
    }
    std::filesystem::path file(const std::string& server) const {
        return instance() / "servers" / (server + ".db");
    }
    std::string reset() {
        zbk_connect_reset(&ca);
        return state(ca);
    }
};

TEST_F(KeptFiles, AServerReachedAgainSeesWhatAnotherProgramChangedAndSyncsAtEachDeparture) {
    make_server("SRV1");
    make_server("SRV2");
    admin_sql("SRV1", "CREATE TABLE T (K CHAR(4) NOT NULL)");
    zbk_keep_files();
    const long long syncs = zbk::stats::syncs();
    ASSERT_EQ(connect("SRV1"), "00000");
    ASSERT_EQ(immediate("INSERT INTO T (K) VALUES ('rt')"), "00000");
    ASSERT_EQ(reset(), "00000");
    EXPECT_EQ(zbk::stats::syncs() - syncs, 1) << "leaving after a write syncs the log";
    EXPECT_TRUE(std::filesystem::exists(file("SRV1").string() + "-wal")) << "the file is kept";

    {
        OtherProgram o(file("SRV1"));
        ASSERT_EQ(o.one("INSERT INTO \"DBA1.T\" VALUES ('sh')"), "");
        ASSERT_EQ(o.one("CREATE TABLE \"DBA1.U\" (K CHAR(4) NOT NULL)"), "");
    }
    ASSERT_EQ(connect("SRV2"), "00000");
    ASSERT_EQ(connect("SRV1"), "00000");
    EXPECT_EQ(query("SELECT K FROM T ORDER BY K", 1), (Rows{{"rt  "}, {"sh  "}}));
    EXPECT_EQ(query("SELECT NAME FROM SYSQMX.SYSTABLES WHERE CREATOR = 'DBA1' ORDER BY NAME", 1),
              (Rows{{"T"}, {"U"}}));
    ASSERT_EQ(immediate("INSERT INTO U (K) VALUES ('u')"), "00000");
    ASSERT_EQ(commit(), "00000");
    ASSERT_EQ(connect("SRV2"), "00000");
    EXPECT_EQ(zbk::stats::syncs() - syncs, 2) << "CONNECT TO another server syncs the log";
    EXPECT_EQ(OtherProgram(file("SRV1")).one("SELECT K FROM \"DBA1.U\""), "u");
    ASSERT_EQ(reset(), "00000");
    EXPECT_EQ(zbk::stats::syncs() - syncs, 2) << "nothing written at SRV2, nothing to sync";

    zbk::engine::keep_sqlite_files(false);
    EXPECT_FALSE(std::filesystem::exists(file("SRV1").string() + "-wal"))
        << "the last connection to close removes the log";
    EXPECT_FALSE(std::filesystem::exists(file("SRV2").string() + "-wal"));
}

// SRV2's kept file is SRV1's after the rename, but its log is named after SRV2: the connection to
// SRV1 must open the file anew.
TEST_F(KeptFiles, AFilePutInThePlaceOfAServerIsTheOneConnected) {
    make_server("SRV1");
    make_server("SRV2");
    admin_sql("SRV1", "CREATE TABLE OLD (K CHAR(4) NOT NULL)");
    admin_sql("SRV2", "CREATE TABLE NEW (K CHAR(4) NOT NULL)");
    zbk_keep_files();
    ASSERT_EQ(connect("SRV2"), "00000");
    ASSERT_EQ(reset(), "00000");
    ASSERT_EQ(connect("SRV1"), "00000");
    EXPECT_EQ(query("SELECT COUNT(*) FROM OLD", 1), (Rows{{"0"}}));
    ASSERT_EQ(reset(), "00000");

    std::filesystem::rename(file("SRV2"), file("SRV1"));
    ASSERT_EQ(connect("SRV1"), "00000");
    EXPECT_EQ(query("SELECT NAME FROM SYSQMX.SYSTABLES WHERE CREATOR = 'DBA1'", 1),
              (Rows{{"NEW"}}));
    ASSERT_EQ(immediate("INSERT INTO NEW (K) VALUES ('n')"), "00000");
    ASSERT_EQ(reset(), "00000");
    EXPECT_EQ(OtherProgram(file("SRV1")).one("SELECT K FROM \"DBA1.NEW\""), "n");
}

}  // namespace
}  // namespace rt
