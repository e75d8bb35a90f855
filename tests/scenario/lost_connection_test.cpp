// A PostgreSQL data server whose session ends under a running MIGRATE (an administrator's
// pg_terminate_backend, or its cluster restarted) at a chosen request: the step it happens in
// fails with the connection's cause and is never reported done, and the same command again
// reaches the clean end state.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "capture_fixtures.h"
#include "harness.h"

using namespace scenario;

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kMigrate = {"MIGRATE", "D=MIG", "S=SRV1"};

// The CLOSE of the cursor over the owners of the warm-start tables, just before its COMMIT.
const char* const kBeforeWarmStartCommit = "close~QMXSNAP_WARM_START";

std::string admin_conninfo() {
    std::ifstream in(fs::path(std::getenv("ZBK_TEST_PG")) / "conninfo");
    std::string line;
    std::getline(in, line);
    return line;
}

// The database of a server, from its record.
std::string database_of(const Instance& inst, const std::string& server) {
    std::ifstream in(inst.dir() / "zbk" / "servers" / (server + ".pg"));
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find("dbname=");
        if (at != std::string::npos) {
            std::string db = line.substr(at + 7);
            return db.substr(0, db.find(' '));
        }
    }
    return "";
}

// Ends every session of the database but this one, and waits until they are gone.
void terminate_sessions(const std::string& db) {
    PGconn* c = PQconnectdb(admin_conninfo().c_str());
    ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    std::string sql = "WITH s AS MATERIALIZED (SELECT pid FROM pg_stat_activity WHERE datname = '" +
                      db + "' AND pid <> pg_backend_pid()) SELECT count(*) FROM s " +
                      "WHERE pg_terminate_backend(pid, 10000)";
    PGresult* r = PQexec(c, sql.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(c);
    EXPECT_NE(std::string(PQgetvalue(r, 0, 0)), "0");
    PQclear(r);
    PQfinish(c);
}

// Runs MIGRATE paused at `rule`; `act` runs while it waits there.
RunResult migrate_ended_at(const Instance& inst, const std::string& rule,
                           const std::function<void()>& act) {
    const fs::path marker = inst.dir() / "paused";
    RunResult run;
    std::thread migrate([&] {
        run = inst.rzvmig(kMigrate, {{"ZBK_TEST_PAUSE", rule + "@" + marker.string()}});
    });
    std::error_code ec;
    for (int i = 0; i < 6000 && !fs::exists(marker, ec); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(marker, ec)) << "the run never reached " << rule;
    act();
    std::ofstream(marker.string() + ".go") << "go\n";
    migrate.join();
    return run;
}

// What the DBA sees of the lost step, and that the same command again ends as a clean run.
void expect_failed_then_finished(const Instance& inst, const RunResult& run,
                                 const std::string& clean) {
    EXPECT_EQ(run.messages().back(), kMsgSectionFailed) << run.out << run.err << run.trace;
    EXPECT_NE(run.out.find("SQLSTATE 08006"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("PostgreSQL 57P01: terminating connection due to administrator"),
              std::string::npos)
        << run.out;
    // The emptying of the warm-start tables was lost, and is not reported done.
    EXPECT_EQ(run.out.find("of table RZV.QMXSNAP_WARM_START has ended"), std::string::npos)
        << run.out;
    EXPECT_NE(inst.query("SRV1", "SELECT COUNT(*) FROM RZV.QMXSNAP_WARM_START"), (Rows{{"0"}}));

    RunResult again = inst.rzvmig(kMigrate);
    EXPECT_EQ(again.messages().back(), kMsgSectionSucceeded) << again.out;
    EXPECT_EQ(server_dump(inst, "SRV1"), clean);
}

}  // namespace

TEST(LostConnection, ASessionEndedBeforeACommitFailsItsStep) {
    if (!on_postgres()) GTEST_SKIP() << "a PostgreSQL session ended by its server";
    const std::string clean = clean_migrate_dump();
    Instance inst;
    standard_capture_setup(inst, "workstation");
    RunResult run = migrate_ended_at(inst, kBeforeWarmStartCommit,
                                     [&] { terminate_sessions(database_of(inst, "SRV1")); });
    expect_failed_then_finished(inst, run, clean);
}

// A cluster of the test's own, in a temporary folder, which the runs of the test reach through
// ZBK_TEST_PG; it is stopped and removed, and the shared cluster set back, however the test ends.
class PrivateCluster {
public:
    PrivateCluster()
        : shared_(std::getenv("ZBK_TEST_PG")),
          dir_(fs::temp_directory_path() / ("zbk-pgs-" + std::to_string(std::random_device{}()))),
          script_((ddl_dir().parent_path() / "tools" / "pg-cluster.sh").string()) {}
    ~PrivateCluster() {
        setenv("ZBK_TEST_PG", shared_.c_str(), 1);
        run("stop");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    PrivateCluster(const PrivateCluster&) = delete;
    PrivateCluster& operator=(const PrivateCluster&) = delete;

    int run(const std::string& verb) const {
        return std::system((script_ + " " + verb + " " + dir_.string() + " >/dev/null").c_str());
    }
    void use() const { setenv("ZBK_TEST_PG", dir_.c_str(), 1); }

private:
    std::string shared_;
    fs::path dir_;
    std::string script_;
};

// On a cluster of the test's own, restarted while the run waits before that CLOSE.
TEST(LostConnection, AClusterRestartedUnderARunningMigrate) {
    if (!on_postgres()) GTEST_SKIP() << "a PostgreSQL cluster restarted";
    const std::string clean = clean_migrate_dump();
    PrivateCluster cluster;
    ASSERT_EQ(cluster.run("start"), 0);
    cluster.use();
    Instance inst;
    standard_capture_setup(inst, "workstation");
    RunResult run = migrate_ended_at(inst, kBeforeWarmStartCommit, [&] {
        EXPECT_EQ(cluster.run("stop"), 0);
        EXPECT_EQ(cluster.run("start"), 0);
    });
    expect_failed_then_finished(inst, run, clean);
}

// A data server whose cluster cannot be reached: 703 gives libpq's reason, on the console and in
// the trace, where it showed only the server's name.
TEST(LostConnection, AnUnreachableClusterShowsLibpqsReason) {
    if (!on_postgres()) GTEST_SKIP() << "a PostgreSQL cluster that cannot be reached";
    Instance inst;
    standard_capture_setup(inst, "workstation");
    const fs::path record = inst.dir() / "zbk" / "servers" / "SRV1.pg";
    std::string text = read_file(record);
    const size_t host = text.find("host=");
    ASSERT_NE(host, std::string::npos) << text;
    const std::string moved = text.substr(0, host) + "host=/nonexistent-zbk-sock " +
                              text.substr(text.find(' ', host) + 1);
    std::ofstream(record) << moved;
    RunResult run = inst.rzvmig(kMigrate);
    std::ofstream(record) << text;
    const std::string reason = "SRV1; No such file or directory";
    EXPECT_NE(run.out.find("SQLSTATE 08001"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(reason), std::string::npos) << run.out;
    EXPECT_NE(run.trace.find(reason), std::string::npos) << run.trace;
    RunResult again = inst.rzvmig(kMigrate);
    EXPECT_EQ(again.messages().back(), kMsgSectionSucceeded) << again.out;
}
