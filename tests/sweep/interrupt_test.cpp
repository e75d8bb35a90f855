// A MIGRATE of a generated instance (bench/generate-instance.sh) stopped from outside while it
// works: by SIGINT or SIGTERM, which the run answers by cancelling its statement, rolling back,
// saying so (709, then 716 for the side) and exiting 3 with its summary line; or by SIGKILL,
// after which the report still has its banner and the trace ends with a whole line. In each case
// the same command again reaches the end state of a run that was never stopped, and the stopped
// run's trace is still there beside the new one.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "msg/msg_names.h"
#include "pg_servers.h"
#include "procs.h"
#include "server_state.h"
#include "sweep.h"

namespace fs = std::filesystem;
using namespace sweep;

namespace {

const std::vector<std::string> kMigrate = {"MIGRATE",    "D=MIGDB",  "S=DSBIG",
                                           "C=APPLYCTL", "T=ROUTER", "U=SUBS1"};

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Message numbers of the stamped console lines.
std::vector<int> messages(const std::string& console) {
    std::vector<int> out;
    for (const auto& line : lines_of(console))
        if (line.size() > 28 && line.compare(20, 3, "RZV") == 0)
            out.push_back(std::atoi(line.substr(24, 3).c_str()));
    return out;
}

std::vector<fs::path> files_with(const fs::path& dir, const std::string& extension) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == extension) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// A run of rzvmig in the background, its console in files of the run directory; one that does
// not end within 600 s (only a hung run) is killed.
std::unique_ptr<test_process::Child> start_rzvmig(const fs::path& instance,
                                                  const fs::path& run_dir) {
    test_process::Spec s = proc_spec(rzvmig_path(), kMigrate, run_dir,
                                     {{"ZBK_INSTANCE", instance.string()}, {"TZ", "UTC"}});
    s.out_file = "console";
    s.err_file = "errors";
    s.limit = std::chrono::seconds(600);
    return std::make_unique<test_process::Child>(s);
}

// Waits for the child: the exit code, or -signal when a signal ended it.
int wait_for(test_process::Child& c) {
    test_process::Result r = c.wait();
    if (r.timed_out) ADD_FAILURE() << "the run did not end";
    return r.signal ? -r.signal : r.exit_code;
}

// Polls the run's trace until it holds `mark` (reading what was added since the last look);
// false when the run ended first.
bool wait_for_trace(test_process::Child& c, const fs::path& dir, const std::string& mark) {
    std::string seen;
    std::streamoff read = 0;
    for (;;) {
        std::vector<fs::path> traces = files_with(dir, ".TRC");
        if (!traces.empty()) {
            std::ifstream in(traces[0], std::ios::binary);
            in.seekg(read);
            std::ostringstream added;
            added << in.rdbuf();
            read += static_cast<std::streamoff>(added.str().size());
            seen = seen.substr(seen.size() > mark.size() ? seen.size() - mark.size() : 0) +
                   added.str();
            if (seen.find(mark) != std::string::npos) return true;
        }
        if (!c.running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

fs::path fresh_run_dir(const fs::path& dir, const fs::path& password) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(password, dir / "DBA1.PWD");
    return dir;
}

struct Generated {
    fs::path work, instance, password;
    Dump clean;  // the end state of an uninterrupted MIGRATE
};

// The generated instance and the end state of a MIGRATE that ran through, or a failure.
::testing::AssertionResult generate(Generated& g) {
    char tmpl[] = "/tmp/rzv-interrupt-XXXXXX";
    if (!mkdtemp(tmpl)) return ::testing::AssertionFailure() << "mkdtemp";
    g.work = tmpl;
    g.instance = g.work / "start";
    // Large enough for the run to be well under way when the test looks at its trace: seconds
    // of work on SQLite; fewer registrations on PostgreSQL, where each statement costs more.
    const std::string size = on_postgres() ? "500" : "2000";
    std::map<std::string, std::string> env;
    std::string zbk = zbk_path();
    if (on_postgres()) {
        env = {{"RZV_SWEEP_REAL_ZBK", zbk}, {"RZV_SWEEP_PG_PREFIX", pg_db_prefix() + "i_"}};
        zbk = (root_dir() / "tests" / "sweep" / "zbk-postgres.sh").string();
    }
    Proc gen = run("/bin/bash",
                   {(root_dir() / "bench" / "generate-instance.sh").string(), zbk,
                    g.instance.string(), (g.work / "gen-run").string(), size},
                   g.work, env);
    if (gen.exit_code != 0) return ::testing::AssertionFailure() << "generation: " << gen.err;
    g.password = g.work / "DBA1.PWD";
    fs::copy_file(g.work / "gen-run" / "DBA1.PWD", g.password);

    fs::path clean = g.work / "clean";
    copy_instance(g.instance, clean);
    const fs::path clean_run = fresh_run_dir(g.work / "clean-run", g.password);
    if (int rc = wait_for(*start_rzvmig(clean, clean_run)); rc != 0)
        return ::testing::AssertionFailure() << "clean MIGRATE exit " << rc << "\n"
                                             << read_all(clean_run / "console");
    g.clean = dump_instance(clean, ignored_values());
    remove_tree(clean);
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(Interruption, AStoppedMigrateSaysSoAndTheSameCommandFinishesTheJob) {
    Generated g;
    ASSERT_TRUE(generate(g));
    struct Case {
        const char* name;
        int signal;
        std::string mark;  // the trace text after which the signal is sent
    };
    const std::vector<Case> cases = {
        {"SIGINT in the data server's pruning control", SIGINT, "\nMIGRATE_PRUNCNTL_TBL"},
        {"SIGTERM in the subscriber's section", SIGTERM, "MIGRATE for the subscriber SUBS1"},
        {"SIGKILL in the data server's pruning control", SIGKILL, "\nMIGRATE_PRUNCNTL_TBL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path inst = g.work / "case";
        copy_instance(g.instance, inst);
        const fs::path run_dir = fresh_run_dir(g.work / "case-run", g.password);
        std::unique_ptr<test_process::Child> run = start_rzvmig(inst, run_dir);
        ASSERT_TRUE(wait_for_trace(*run, run_dir, c.mark)) << read_all(run_dir / "console");
        run->send(c.signal);
        int rc = wait_for(*run);
        const std::string console = read_all(run_dir / "console");
        const std::vector<fs::path> traces = files_with(run_dir, ".TRC");
        const std::vector<fs::path> reports = files_with(run_dir, ".RPT");
        ASSERT_EQ(traces.size(), 1u);
        ASSERT_EQ(reports.size(), 1u);
        const std::string trace = read_all(traces[0]);
        const std::vector<std::string> report = lines_of(read_all(reports[0]));

        // The report's banner was on disk from the start; the trace ends with a message line
        // as the console shows it.
        ASSERT_GE(report.size(), 4u);
        EXPECT_EQ(report[0], std::string(79, '*'));
        EXPECT_NE(report[1].find("MIGRATE ACTION REPORT"), std::string::npos);
        const std::string last = trace.substr(trace.rfind('\n') + 1);
        const std::vector<std::string> shown = lines_of(console);
        EXPECT_NE(std::find(shown.begin(), shown.end(), last), shown.end())
            << "the trace ends with: " << last;
        if (c.signal == SIGKILL) {
            EXPECT_EQ(rc, -SIGKILL);
            EXPECT_EQ(report.back().find("D=MIGDB"), std::string::npos) << report.back();
        } else {
            EXPECT_EQ(rc, 3) << console;
            std::vector<int> m = messages(console);
            EXPECT_EQ(std::count(m.begin(), m.end(), kMsgRunInterrupted), 1) << console;
            auto at = std::find(m.begin(), m.end(), kMsgRunInterrupted);
            ASSERT_TRUE(at != m.end() && at + 1 != m.end()) << console;
            EXPECT_EQ(at[1], kMsgSectionFailed) << console;
            EXPECT_NE(report.back().find("D=MIGDB"), std::string::npos) << report.back();
            const std::string statuses = c.signal == SIGINT ? "MIGRATE   Failure         Pending  "
                                                            : "MIGRATE   Success         Failure  ";
            EXPECT_EQ(report.back().substr(24, statuses.size()), statuses) << report.back();
            ASSERT_GE(m.size(), 2u) << console;
            EXPECT_EQ(m.end()[-2], kMsgSectionFailed) << console;  // then the closing message
            EXPECT_EQ(last.substr(20, 8), "RZV2708I") << last;
        }

        // The same command again finishes the job; the stopped run's trace stays as it was.
        EXPECT_EQ(wait_for(*start_rzvmig(inst, run_dir)), 0) << read_all(run_dir / "console");
        EXPECT_EQ(diff(g.clean, dump_instance(inst, ignored_values())), std::vector<std::string>{});
        EXPECT_EQ(read_all(traces[0]), trace);
        EXPECT_EQ(files_with(run_dir, ".TRC").size(), 2u);
        remove_tree(inst);
    }
    if (!std::getenv("RZV_SWEEP_KEEP")) remove_tree(g.work);
}
