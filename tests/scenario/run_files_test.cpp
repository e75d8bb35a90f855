// The report and trace files: a link or a FIFO planted at their predictable names is refused
// before any server is touched, an earlier run's trace is never emptied, and a run whose run
// files cannot be written completely goes on with its servers, says so and adds 8 to its exit
// code.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "capture_fixtures.h"
#include "harness.h"

using namespace scenario;

namespace fs = std::filesystem;

namespace {

// Every server file of the instance held open by this process, each with its log's shared-memory
// index in place, so that a run that only reads its servers never needs to grow a file of theirs.
class ServersHeldOpen {
public:
    explicit ServersHeldOpen(const Instance& inst) {
        for (const auto& e : fs::directory_iterator(inst.dir() / "zbk" / "servers")) {
            if (e.path().extension() != ".db") continue;
            sqlite3* db = nullptr;
            if (sqlite3_open(e.path().c_str(), &db) == SQLITE_OK)
                sqlite3_exec(db, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr);
            dbs_.push_back(db);
        }
    }
    ~ServersHeldOpen() {
        for (sqlite3* db : dbs_) sqlite3_close(db);
    }
    ServersHeldOpen(const ServersHeldOpen&) = delete;
    ServersHeldOpen& operator=(const ServersHeldOpen&) = delete;

private:
    std::vector<sqlite3*> dbs_;
};

// The run file base names of a MIGRATE started now or within the next minute (the runs use UTC).
std::vector<std::string> run_file_bases() {
    std::vector<std::string> bases;
    time_t now = time(nullptr);
    for (time_t t : {now, now + 60}) {
        struct tm u;
        gmtime_r(&t, &u);
        char name[64];
        strftime(name, sizeof name, "MIGRATE_%Y%m%d_%H%M", &u);
        bases.push_back(name);
    }
    return bases;
}

std::vector<int> without(std::vector<int> v, int n) {
    v.erase(std::remove(v.begin(), v.end(), n), v.end());
    return v;
}

}  // namespace

TEST(RunFiles, ALinkOrFifoAtARunFileNameIsRefused) {
    Instance inst;
    inst.create_server("LOCAL", "workstation");
    inst.set_default_server("LOCAL");
    const fs::path victim = inst.dir() / "victim.txt";
    const fs::path nowhere = inst.dir() / "nowhere.txt";
    enum Kind { kLink, kDanglingLink, kFifo };
    struct Case {
        const char* what;
        const char* ext;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {"report name links to a file", ".RPT", kLink},
        {"trace name links to a file", ".TRC", kLink},
        {"report name links to nowhere", ".RPT", kDanglingLink},
        {"trace name links to nowhere", ".TRC", kDanglingLink},
        {"report name is a FIFO", ".RPT", kFifo},
        {"trace name is a FIFO", ".TRC", kFifo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(inst.dir()))
            if (e.path().extension() == ".RPT" || e.path().extension() == ".TRC")
                fs::remove(e.path());
        fs::remove(nowhere);
        std::ofstream(victim, std::ios::trunc) << "precious\n";
        for (const auto& base : run_file_bases()) {
            fs::path at = inst.dir() / (base + c.ext);
            if (c.kind == kLink) fs::create_symlink(victim, at);
            if (c.kind == kDanglingLink) fs::create_symlink(nowhere, at);
            if (c.kind == kFifo) {
                ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
            }
        }
        RunResult r = inst.rzvmig({"MIGRATE", "D=MIG", "S=SRV1"}, {}, true);
        EXPECT_EQ(r.exit_code, 4);
        EXPECT_EQ(r.messages(), std::vector<int>{kMsgFileNotOpened}) << r.out;
        EXPECT_NE(r.out.find(c.ext), std::string::npos) << r.out;
        EXPECT_EQ(read_file(victim), "precious\n");
        EXPECT_FALSE(fs::exists(nowhere));
    }
}

// A failed run, and the same command again: the second run's trace is a file of its own, so the
// failed run's detail stays for the DBA, and both summary lines go to the report of the minute.
// Within one minute the traces are numbered: a trace name that an earlier run's trace holds is
// passed over, a link at the next one is refused as at the first.
TEST(RunFiles, AnEarlierRunsTraceIsNeverEmptied) {
    Instance inst;
    standard_capture_setup(inst, "workstation");
    const std::vector<std::string> args = {"MIGRATE", "D=MIG", "S=SRV1"};
    RunResult failed = inst.rzvmig(args, {{"ZBK_FAULTS", "immediate~CREATE VIEW=58004"}});
    ASSERT_EQ(failed.messages().back(), kMsgSectionFailed) << failed.out;
    std::vector<fs::path> traces;
    for (const auto& e : fs::directory_iterator(inst.dir()))
        if (e.path().extension() == ".TRC") traces.push_back(e.path());
    ASSERT_EQ(traces.size(), 1u);
    RunResult again = inst.rzvmig(args, {}, true);
    EXPECT_EQ(again.messages().back(), kMsgSectionSucceeded) << again.out;
    EXPECT_EQ(read_file(traces[0]), failed.trace);
    EXPECT_NE(again.trace, failed.trace);
    EXPECT_NE(again.trace.find("RZV2715"), std::string::npos);
    size_t kept = 0, reports = 0;
    for (const auto& f : again.files) {
        kept += f.size() > 4 && f.compare(f.size() - 4, 4, ".TRC") == 0;
        reports += f.size() > 4 && f.compare(f.size() - 4, 4, ".RPT") == 0;
    }
    EXPECT_EQ(kept, 2u);
    // Both runs' summary lines, in the report of their minute (of each, when it changed).
    if (reports == 1) {
        EXPECT_NE(again.report.find("Failure"), std::string::npos) << again.report;
        EXPECT_NE(again.report.find("Success"), std::string::npos) << again.report;
    }

    const fs::path victim = inst.dir() / "victim.txt";
    struct Case {
        const char* what;
        bool link_at_second;
        int exit_code;
    };
    for (const Case& c : {Case{"the first two names hold traces: the third is taken", false, 0},
                          Case{"a link at the second name", true, 4}}) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(inst.dir()))
            if (e.path().extension() == ".RPT" || e.path().extension() == ".TRC")
                fs::remove(e.path());
        std::ofstream(victim, std::ios::trunc) << "precious\n";
        // The names of this minute and the next, taken once: the minute may turn during the run.
        const std::vector<std::string> bases = run_file_bases();
        for (const auto& base : bases) {
            std::ofstream(inst.dir() / (base + ".TRC")) << "earlier\n";
            if (c.link_at_second)
                fs::create_symlink(victim, inst.dir() / (base + "_2.TRC"));
            else
                std::ofstream(inst.dir() / (base + "_2.TRC")) << "earlier\n";
        }
        RunResult r = inst.rzvmig(args, {}, true);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
        for (const auto& base : bases) {
            EXPECT_EQ(read_file(inst.dir() / (base + ".TRC")), "earlier\n");
            if (!c.link_at_second) {
                EXPECT_EQ(read_file(inst.dir() / (base + "_2.TRC")), "earlier\n");
            }
        }
        EXPECT_EQ(read_file(victim), "precious\n");
        if (c.link_at_second) {
            EXPECT_EQ(r.messages(), std::vector<int>{kMsgFileNotOpened}) << r.out;
            EXPECT_NE(r.out.find("_2.TRC"), std::string::npos) << r.out;
        } else {
            // The run is named by its trace; the report keeps the minute's name.
            EXPECT_NE(r.out.find("_3: every message"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("report file MIGRATE_"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("_3.RPT"), std::string::npos) << r.out;
            EXPECT_NE(r.trace.find("RZV2715"), std::string::npos);
        }
    }
}

// The report of this minute exists and has grown past the file-size limit: the summary line
// cannot be appended. The servers are converted all the same.
TEST(RunFiles, AReportThatCannotBeWrittenIsToldAndTheServersAreConverted) {
    Instance inst;
    standard_capture_setup(inst, "host");
    const long limit = 4L << 20;
    std::vector<fs::path> reports;
    for (const auto& base : run_file_bases()) {
        reports.push_back(inst.dir() / (base + ".RPT"));
        std::ofstream(reports.back()) << std::string(static_cast<size_t>(limit) + 10, '-');
    }
    RunResult r = inst.rzvmig({"MIGRATE", "D=MIG", "S=SRV1"}, {}, true, limit);
    EXPECT_EQ(r.exit_code, 8) << r.out << r.err;
    std::vector<int> m = r.messages();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back(), kMsgRunFileIncomplete) << r.out;
    EXPECT_EQ(std::count(m.begin(), m.end(), kMsgRunFileIncomplete), 1);
    EXPECT_EQ(std::count(m.begin(), m.end(), kMsgSectionSucceeded), 1) << r.out;
    std::string last = r.out.substr(r.out.rfind("RZV2748E"));
    EXPECT_NE(last.find(".RPT"), std::string::npos) << last;
    EXPECT_NE(last.find("File too large"), std::string::npos) << last;
    // The message reaches the trace, which is still open when the report is closed.
    EXPECT_NE(r.trace.find("RZV2748E"), std::string::npos);
    for (const auto& p : reports) EXPECT_EQ(fs::file_size(p), static_cast<uintmax_t>(limit) + 10);
    EXPECT_EQ(inst.query("SRV1", "SELECT COUNT(*) FROM RZV.QMXSNAP_REGISTER"), (Rows{{"5"}}));
    EXPECT_EQ(inst.object_type("SRV1", "RZV", "QMXSNAP_CD_CNTL"), "V");
}

// A trace that stops at the limit: the run tells it once and does with its servers exactly what
// it does without a limit. The run only reads its servers, whose files this test holds open at
// their size, so the limit cannot touch them.
TEST(RunFiles, ATraceThatCannotBeWrittenIsToldAndTheRunGoesOn) {
    Instance inst;
    standard_capture_setup(inst, "host");
    inst.sql("SRV1", "DROP TABLE RZV.QMXSNAP_CRITSEC");
    RunResult unlimited = inst.rzvmig({"MIGRATE", "D=MIG", "S=SRV1"});
    ASSERT_EQ(unlimited.exit_code, 2);
    ASSERT_GT(unlimited.trace.size(), 4000u);

    const long limit = 2000;
    ServersHeldOpen held(inst);
    RunResult r = inst.rzvmig({"MIGRATE", "D=MIG", "S=SRV1"}, {}, false, limit);
    EXPECT_EQ(r.exit_code, 2 + 8) << r.out << r.err;  // a failed side and an incomplete trace
    std::vector<int> m = r.messages();
    EXPECT_EQ(std::count(m.begin(), m.end(), kMsgRunFileIncomplete), 1) << r.out;
    EXPECT_EQ(without(m, kMsgRunFileIncomplete), unlimited.messages()) << r.out;
    std::string shown = r.out.substr(r.out.find("RZV2748E"));
    shown = shown.substr(0, shown.find('\n'));
    EXPECT_NE(shown.find(".TRC"), std::string::npos) << shown;
    EXPECT_NE(shown.find("File too large"), std::string::npos) << shown;
    EXPECT_LE(r.trace.size(), static_cast<size_t>(limit));
    EXPECT_EQ(r.summary().substr(24, 10 + 16), "MIGRATE   Failure         ");
    EXPECT_EQ(r.summary().substr(24), unlimited.summary().substr(24));
}
