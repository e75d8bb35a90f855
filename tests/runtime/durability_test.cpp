// Durable points: a COMMIT does not wait for the disk, and the runtime syncs a server's log when
// the connection leaves it (CONNECT RESET, CONNECT TO another server), when asked
// (zbk_make_durable) and at process end, each time only when a commit wrote since the last one.
// The stats count shows where a sync happened.
#include <fstream>
#include <functional>
#include <sstream>

#include "common/faults.h"
#include "common/stats.h"
#include "fixture.h"

namespace rt {
namespace {

namespace fs = std::filesystem;

class Durable : public Runtime {
protected:
    void SetUp() override {
        Runtime::SetUp();
        for (const char* s : {"SRV1", "SRV2"}) {
            make_server(s);
            admin_sql(s, "CREATE TABLE T (K INTEGER)");
        }
    }
    std::string reset() {
        zbk_connect_reset(&ca);
        return state(ca);
    }
    std::string durable() {
        zbk_make_durable(&ca);
        return state(ca);
    }
    std::string insert() { return immediate("INSERT INTO T (K) VALUES (1)"); }
};

TEST_F(Durable, SyncAtEachSwitchWhenAskedAndOnlyAfterAWrite) {
    struct Step {
        const char* what;
        std::function<void()> run;
        long long syncs;  // durable points the step makes
    };
    auto ok = [](const std::string& s) { EXPECT_EQ(s, "00000"); };
    const std::vector<Step> steps = {
        {"commits do not sync",
         [&] {
             ok(connect("SRV1"));
             ok(insert());
             ok(commit());
             ok(insert());
             ok(commit());
         },
         0},
        {"asked after commits that wrote", [&] { ok(durable()); }, 1},
        {"asked again with nothing new", [&] { ok(durable()); }, 0},
        {"a read-only unit of work",
         [&] {
             ok(prepare(1, "SELECT K FROM T"));
             ok(open(1));
             ok(commit());
             ok(durable());
         },
         0},
        {"CONNECT TO another server leaves one that committed",
         [&] {
             ok(insert());
             ok(commit());
             ok(connect("SRV2"));
         },
         1},
        {"CONNECT RESET commits open work and syncs it",
         [&] {
             ok(insert());
             ok(reset());
         },
         1},
        {"a visit that only reads",
         [&] {
             ok(connect("SRV1"));
             ok(prepare(1, "SELECT K FROM T"));
             ok(open(1));
             ok(reset());
         },
         0},
        {"a definition is a write",
         [&] {
             ok(connect("SRV2"));
             ok(immediate("CREATE TABLE U (A INTEGER)"));
             ok(commit());
             ok(reset());
         },
         1},
        {"work rolled back after a commit: the commit is synced",
         [&] {
             ok(connect("SRV1"));
             ok(insert());
             ok(commit());
             ok(insert());
             ok(rollback());
             ok(durable());
             ok(reset());
         },
         1},
    };
    for (const Step& s : steps) {
        const long long before = zbk::stats::syncs();
        s.run();
        EXPECT_EQ(zbk::stats::syncs() - before, s.syncs) << s.what;
    }
    EXPECT_EQ(durable(), "00000") << "no connection: nothing to do";
}

TEST_F(Durable, FailedCommitOfConnectResetStillSyncsTheEarlierCommits) {
    ASSERT_EQ(connect("SRV1"), "00000");
    ASSERT_EQ(insert(), "00000");
    ASSERT_EQ(commit(), "00000");
    ASSERT_EQ(insert(), "00000");
    setenv("ZBK_FAULTS", "commit~CONNECT RESET=40001", 1);
    zbk::faults::reload();
    const long long before = zbk::stats::syncs();
    EXPECT_EQ(reset(), "40001");
    EXPECT_EQ(zbk::stats::syncs() - before, 1);
    EXPECT_EQ(admin_query("SRV1", "SELECT K FROM T").size(), 1u)
        << "the second row was rolled back";
}

// The end of a process makes the connection's commits durable: the admin tool's statement runs
// in a process of its own, whose stats line says whether it synced (a process that counted
// nothing writes none).
TEST_F(Durable, ProcessEndSyncsWhatItCommitted) {
    const fs::path stats = instance() / "stats";
    struct Case {
        const char* statement;
        long long syncs;
    };
    for (const Case& c : {Case{"INSERT INTO T (K) VALUES (2)", 1}, Case{"SELECT K FROM T", 0}}) {
        fs::remove(stats);
        ASSERT_EQ(run_tool(instance(), {"sql", "SRV1", c.statement}, "",
                           {{"ZBK_STATS", stats.string()}})
                      .exit_code,
                  0)
            << c.statement;
        std::ifstream in(stats);
        std::stringstream text;
        text << in.rdbuf();
        const std::string line = text.str();
        const size_t at = line.find(" syncs=");
        EXPECT_EQ(at == std::string::npos ? 0 : std::stoll(line.substr(at + 7)), c.syncs)
            << c.statement << ": " << line;
    }
}

}  // namespace
}  // namespace rt
