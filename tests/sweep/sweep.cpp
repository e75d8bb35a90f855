// The fault sweep: fixture, one faulted run per k with its checks and recovery, the figures.
#include "sweep.h"

#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "pg_servers.h"
#include "procs.h"

namespace sweep {

namespace fs = std::filesystem;

namespace {

// The version-1 tables of the fixture's run, each with the backup that MIGRATE keeps of it
// (empty: the table stays in place, changed in layout at most). RZV.QMXSNAP_WARM_START is not
// watched: MIGRATE empties every warm-start table by design.
struct Watched {
    const char* server;
    const char* table;
    const char* backup;
};
const Watched kWatched[] = {
    {"DSHOST", "RZV.QMXSNAP_CD_CNTL", "RZV.QMXSNAP_CD_CNTL1"},
    {"DSHOST", "RZV.PRUNE_SALES", "RZV.PRUNE_SALES1"},
    {"DSHOST", "STOCK.PRUNE_CONTROL_PART", "STOCK.MRUNE_CONTROL_PART"},  // 18 characters
    {"DSHOST", "HIST.PRUNE_HIST", "HIST.PRUNE_HIST1"},
    {"DSHOST", "RZV.QMXSNAP_CRITSEC", ""},
    {"DSHOST", "RZV.QMXSNAP_CCPPARMS", ""},
    {"DSHOST", "RZV.QMXSNAP_UOW", ""},
    {"ROUTER", "SUBS1.QMXSNAP_ROUTING", "SUBS1.QMXSNAP_ROUTING1"},
    {"V1CTL", "SUBS1.QMXSNAP_REF_CNTL", ""},
    {"V1CTL", "SUBS1.QMXSNAP_REF_COLS", ""},
    {"WHCTL", "SUBS1.QMXSNAP_REF_CNTL", ""},
    {"WHCTL", "SUBS1.QMXSNAP_REF_COLS", ""},
};

// Workers of a sweep on PostgreSQL: each holds up to three sessions (the run's server, the
// copy or the read-back, a lingering backend of a killed run), well inside the cluster's limit.
constexpr unsigned kPgWorkers = 8;

std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// The sweeps' default sampling is sized for a machine with this many cores or more; on fewer
// cores they take every sampling_factor()-th of those ks, so that a small machine spends about
// the same time on them.
constexpr unsigned kFullSweepCores = 8;

}  // namespace

unsigned usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

long sampling_factor() {
    unsigned cores = usable_cores();
    return static_cast<long>((kFullSweepCores + cores - 1) / cores);
}

std::string rzvmig_path() { return env_or("RZV_SWEEP_RZVMIG", RZV_SWEEP_RZVMIG); }
std::string zbk_path() { return env_or("RZV_SWEEP_ZBK", RZV_SWEEP_ZBK); }
fs::path root_dir() { return RZV_SWEEP_ROOT; }

// Removes a folder and every instance in it, with their databases on PostgreSQL.
void remove_tree(const fs::path& dir) {
    std::error_code ec;
    if (on_postgres() && fs::exists(dir, ec)) {
        std::vector<fs::path> instances;
        for (auto it = fs::recursive_directory_iterator(dir, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->path().filename() == "servers" && it->is_directory(ec))
                instances.push_back(it->path().parent_path());
        for (const auto& inst : instances) pg_drop_databases(inst);
    }
    fs::remove_all(dir, ec);
}

// A copy of an instance; on PostgreSQL each of its servers a copy of the database.
void copy_instance(const fs::path& from, const fs::path& to) {
    remove_tree(to);
    fs::create_directories(to.parent_path());
    fs::copy(from, to, fs::copy_options::recursive);
    std::string error;
    if (on_postgres() && !pg_copy_databases(to, error))
        std::fprintf(stderr, "copying the databases of %s: %s\n", from.c_str(), error.c_str());
}

namespace {

// The sides of a run: the data server (S=) and the subscriber (C=, T=, U=).
struct Sides {
    bool data = true, subscriber = true;
};

struct RunOutcome {
    Proc proc;
    Sides sides;
    std::string side1, side2;  // the summary line's two statuses, empty without a summary line
    std::string announced;     // the "zbk: fault injected:" line, empty when none
    bool success() const {
        return proc.exit_code == 0 && !side1.empty() && (!sides.data || side1 == "Success") &&
               (!sides.subscriber || side2 == "Success");
    }
    // The requested sides that said they were done: "Success" on the summary line or, without
    // one (the process was killed), message 715 at the end of the side's section.
    Sides done() const {
        if (side1.empty()) {
            auto ended = [&](const char* side) {
                std::istringstream out(proc.out);
                for (std::string line; std::getline(out, line);)
                    if (line.find("RZV2715I") != std::string::npos &&
                        line.find(side) != std::string::npos)
                        return true;
                return false;
            };
            return {sides.data && ended("data server"), sides.subscriber && ended("subscriber")};
        }
        return {sides.data && side1 == "Success", sides.subscriber && side2 == "Success"};
    }
    std::string statuses() const {
        if (proc.signal) return "killed by signal " + std::to_string(proc.signal);
        if (side1.empty()) return "no summary line, exit " + std::to_string(proc.exit_code);
        return side1 + "/" + side2;
    }
};

// Runs rzvmig `cmd` for the given sides over the instance in a fresh run directory.
RunOutcome run_rzvmig(const Fixture& f, const fs::path& instance, const fs::path& run_dir,
                      Command cmd, const std::string& faults = "", Sides sides = {}) {
    fs::remove_all(run_dir);
    fs::create_directories(run_dir);
    fs::copy_file(f.password, run_dir / "DBA1.PWD");
    std::map<std::string, std::string> env = {{"ZBK_INSTANCE", instance.string()}, {"TZ", "UTC"}};
    if (!faults.empty()) env["ZBK_FAULTS"] = faults;
    std::vector<std::string> args{name(cmd), "D=MIGDB"};
    if (sides.data) args.push_back("S=DSHOST");
    if (sides.subscriber) args.insert(args.end(), {"C=APPLYCTL", "T=ROUTER", "U=SUBS1"});
    RunOutcome r;
    r.sides = sides;
    r.proc = run(rzvmig_path(), args, run_dir, env);
    std::istringstream err(r.proc.err);
    for (std::string line; std::getline(err, line);)
        if (line.rfind("zbk: fault injected:", 0) == 0) r.announced = line;
    for (const auto& e : fs::directory_iterator(run_dir)) {
        if (e.path().extension() != ".RPT") continue;
        std::ifstream in(e.path());
        std::string line, last;
        while (std::getline(in, line))
            if (line.find(name(cmd)) != std::string::npos && line.find("D=") != std::string::npos)
                last = line;
        std::istringstream words(last);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.size() >= 7) {
            r.side1 = w[5];
            r.side2 = w[6];
        }
    }
    return r;
}

// The columns of a version-1 table whose values FALLBACK carries back from the current tables
// (so they may differ from the starting state after a FALLBACK).
bool carried_back(const std::string& table, const std::string& column) {
    static const std::map<std::string, std::vector<std::string>> kCarried = {
        {"QMXSNAP_REF_CNTL", {"STATUS", "LAST_DIFF_SEQUENCE", "QMXSNAP_LOGMARKER", "LASTRUN"}},
        {"QMXSNAP_CD_CNTL", {"CD_OLDEST_CHANGE", "CCD_OLDEST_CHANGE"}},
        {"PRUNE", {"QMXSNAP_LOGMARKER", "PRUNE_LIMIT_SEQ"}},
    };
    for (const auto& [part, cols] : kCarried)
        if (table.find(part) != std::string::npos &&
            std::find(cols.begin(), cols.end(), column) != cols.end())
            return true;
    return false;
}

// Every server file passes the integrity check; every version-1 row of the starting state is in
// its table or its backup. Appends what is broken; returns the number of rows lost.
long check_servers(const Fixture& f, const fs::path& instance, Command cmd,
                   std::vector<std::string>& broken) {
    for (const auto& e : fs::directory_iterator(instance / "servers")) {
        if (e.path().extension() != ".db") continue;
        std::string verdict = integrity(e.path());
        if (verdict != "ok") broken.push_back(e.path().filename().string() + ": " + verdict);
    }
    long lost = 0;
    size_t i = 0;
    for (const auto& w : kWatched) {
        const Table& before = f.v1[i++];
        std::vector<Table> now;
        for (const char* name : {w.table, w.backup})
            if (*name) now.push_back(read_table(instance, w.server, name));
        for (const auto& row : before.rows) {
            bool found = false;
            for (const auto& t : now) {
                if (t.type != "table") continue;
                std::vector<int> at;
                for (const auto& c : before.columns) {
                    if (cmd == Command::Fallback && carried_back(w.table, c)) {
                        at.push_back(-2);  // not compared
                        continue;
                    }
                    auto it = std::find(t.columns.begin(), t.columns.end(), c);
                    at.push_back(it == t.columns.end() ? -1 : int(it - t.columns.begin()));
                }
                for (const auto& r : t.rows) {
                    bool same = true;
                    for (size_t c = 0; c < at.size() && same; ++c)
                        same = at[c] == -2 || (at[c] >= 0 && r[at[c]] == row[c]);
                    if (same) found = true;
                }
            }
            if (!found) {
                ++lost;
                std::string shown;
                for (const auto& v : row) shown += (shown.empty() ? "" : " | ") + v;
                broken.push_back(std::string("row lost: ") + w.server + " " + w.table + ": " +
                                 shown);
            }
        }
    }
    return lost;
}

// The servers the subscriber's sections work on; every other server of the demo answers to the
// data-server side or to neither.
bool subscriber_server(const std::string& key) {
    std::string server = key.substr(0, key.find(' '));
    for (const char* s : {"APPLYCTL", "ROUTER", "V1CTL", "WHCTL"})
        if (server == s) return true;
    return false;
}

// The data server's pruning control, which the subscriber's MIGRATE points at its sets.
constexpr const char* kSharedPruncntl = "DSHOST RZV.QMXSNAP_PRUNCNTL";

// The columns of RZV.QMXSNAP_PRUNCNTL that the subscriber's MIGRATE changes.
const Ignored& set_columns() {
    static const Ignored masked = [] {
        Ignored m = ignored_values();
        for (const char* col : {"APPLY_QUAL", "SET_NAME", "CNTL_SERVER", "CNTL_ALIAS"})
            m.insert({"RZV.QMXSNAP_PRUNCNTL", col});
        return m;
    }();
    return masked;
}

bool sorted_includes(std::vector<std::string> outer, std::vector<std::string> inner) {
    std::sort(outer.begin(), outer.end());
    std::sort(inner.begin(), inner.end());
    return std::includes(outer.begin(), outer.end(), inner.begin(), inner.end());
}

// A side that said it was done must have left its servers as the clean run does. With both sides
// done that is the whole clean end state. MIGRATE's data server alone done: every object but the
// subscriber's servers as after the clean MIGRATE, its pruning control (set columns aside)
// between the data server's own end state and the clean run's (the subscriber may have
// repointed part of it). FALLBACK's subscriber alone done: every server but the data server as
// after the clean FALLBACK.
void check_claims(const Fixture& f, const fs::path& inst, Command cmd, Sides done,
                  std::vector<std::string>& out) {
    if (!done.data && !done.subscriber) return;
    const Dump& want = cmd == Command::Migrate ? f.after_migrate : f.after_fallback;
    Dump got = dump_instance(inst, ignored_values());
    auto report = [&](const char* side, const std::vector<std::string>& diffs) {
        for (const auto& d : diffs) out.push_back(std::string(side) + " said done: " + d);
    };
    if (done.data && done.subscriber) return report("both sides", diff(want, got, 4));
    auto only = [](const Dump& d, bool (*keep)(const std::string&)) {
        Dump o;
        for (const auto& [key, lines] : d)
            if (keep(key)) o[key] = lines;
        return o;
    };
    if (cmd == Command::Migrate && done.data) {
        auto data_key = [](const std::string& k) {
            return !subscriber_server(k) && k != kSharedPruncntl;
        };
        report("data server", diff(only(want, data_key), only(got, data_key), 4));
        Dump masked = dump_instance(inst, set_columns());
        const auto& now = masked[kSharedPruncntl];
        if (!sorted_includes(now, f.after_migrate_masked.at(kSharedPruncntl)) ||
            !sorted_includes(f.after_data_migrate_masked.at(kSharedPruncntl), now))
            out.push_back(std::string("data server said done: ") + kSharedPruncntl +
                          " holds rows that neither side's clean run leaves");
    } else if (cmd == Command::Fallback && done.subscriber) {
        auto sub_key = [](const std::string& k) { return k.rfind("DSHOST ", 0) != 0; };
        report("subscriber", diff(only(want, sub_key), only(got, sub_key), 4));
    }
}

// Messages that tell progress or a state the work goes on over, not the cause of a failure.
bool progress_message(int n) {
    for (int p : {kMsgConnectionVerified, kMsgTableBegins, kMsgV1PruneObjectBegins, kMsgTableEnded,
                  kMsgV1PruneObjectEnded, kMsgObjectIsTable, kMsgObjectIsView, kMsgObjectExists,
                  kMsgRowExists})
        if (n == p) return true;
    return false;
}

// The message number of a stamped console line, 0 for other lines.
int message_number(const std::string& line) {
    size_t at = line.find("RZV2");
    if (at == std::string::npos || at + 9 > line.size() || line[at + 8] != ':' ||
        strchr("IWE", line[at + 7]) == nullptr)
        return 0;
    int n = 0;
    for (size_t i = at + 4; i < at + 7; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) return 0;
        n = n * 10 + (line[i] - '0');
    }
    return n;
}

// Every section of a run's console that ended in 716 with no message since its 714 that says
// what went wrong.
void check_failures_named(const std::string& run, const std::string& console,
                          std::vector<std::string>& out) {
    std::istringstream in(console);
    bool open = false, named = false;
    for (std::string line; std::getline(in, line);) {
        int n = message_number(line);
        if (n == kMsgSectionStarts) {
            open = true;
            named = false;
        } else if (n == kMsgSectionFailed && open) {
            if (!named) out.push_back(run + ": " + line.substr(line.find("RZV2")));
            open = false;
        } else if (n == kMsgSectionSucceeded) {
            open = false;
        } else if (n && open && !progress_message(n)) {
            named = true;
        }
    }
}

// A run that wrote its summary line exits 0 only when no side ended Failure or Pending, and 2
// when one did (8 more when a run file is incomplete): a failed side told as success otherwise.
void check_exit_code(const std::string& run, const RunOutcome& o, std::vector<std::string>& out) {
    if (o.proc.signal || o.side1.empty()) return;
    auto failed = [](const std::string& s) { return s == "Failure" || s == "Pending"; };
    int want = failed(o.side1) || failed(o.side2) ? 2 : 0;
    if ((o.proc.exit_code & ~8) != want)
        out.push_back(run + ": exit code " + std::to_string(o.proc.exit_code) + " with " +
                      o.statuses());
}

// The message numbers of the sections of a run that ended in 716, for the report.
std::string failed_sections(const std::string& console) {
    std::istringstream in(console);
    std::string all, section;
    for (std::string line; std::getline(in, line);) {
        int n = message_number(line);
        if (!n) continue;
        if (n == kMsgSectionStarts) section.clear();
        section += (section.empty() ? "" : " ") + std::to_string(n);
        if (n == kMsgSectionFailed) all += (all.empty() ? "[" : "; [") + section + "]";
    }
    return all;
}

// What a named exception sees: the state the faulted run left and what it said.
struct Facts {
    const fs::path& inst;
    const std::string& op;  // the announced operation
    const RunOutcome& faulted;
};

// States that the same command line again does not finish, by design, each with its reason and
// the command line that finishes it instead (which must then reach the clean end state). Keep
// this short: every entry is a state a DBA has to be told about by the failing run's messages.
struct Exception {
    const char* name;
    Command cmd;  // the command swept
    bool (*applies)(const Facts& facts);
    const char* why;
    Command finish;  // the command line that finishes it, with the sides it names
    Sides finish_sides;
};
const std::vector<Exception> kExceptions = {};

const Exception* exception_for(Command cmd, const Facts& facts) {
    for (const auto& e : kExceptions)
        if (e.cmd == cmd && e.applies(facts)) return &e;
    return nullptr;
}

}  // namespace

const char* name(Command c) { return c == Command::Migrate ? "MIGRATE" : "FALLBACK"; }

// Values that differ between two clean runs from the same start, so a dump shows them as "*":
// CURRENT TIMESTAMP at the time of the run is written into them.
const Ignored& ignored_values() {
    static const Ignored ignored = {};
    return ignored;
}

Fixture build_fixture() {
    Fixture f;
    char tmpl[] = "/tmp/rzv-sweep-XXXXXX";
    if (!mkdtemp(tmpl)) {
        f.error = "mkdtemp failed";
        return f;
    }
    f.work = tmpl;
    f.start = f.work / "start";
    f.migrated = f.work / "migrated";
    fs::path run_dir = f.work / "fixture-run";
    // On PostgreSQL the script's zbk is one that makes every server a database of the cluster.
    std::map<std::string, std::string> env;
    std::string zbk = zbk_path();
    if (on_postgres()) {
        env = {{"RZV_SWEEP_REAL_ZBK", zbk}, {"RZV_SWEEP_PG_PREFIX", pg_db_prefix() + "s_"}};
        zbk = (root_dir() / "tests" / "sweep" / "zbk-postgres.sh").string();
    }
    Proc b = run("/bin/bash",
                 {(root_dir() / "demo" / "build-instance.sh").string(), zbk, f.start.string(),
                  run_dir.string()},
                 f.work, env);
    if (b.exit_code != 0) {
        f.error = "demo/build-instance.sh failed: " + b.err;
        return f;
    }
    f.password = f.work / "DBA1.PWD";
    fs::copy_file(run_dir / "DBA1.PWD", f.password);
    for (const auto& w : kWatched) f.v1.push_back(read_table(f.start, w.server, w.table));
    copy_instance(f.start, f.migrated);
    RunOutcome m = run_rzvmig(f, f.migrated, f.work / "clean-migrate", Command::Migrate);
    if (!m.success()) {
        f.error = "clean MIGRATE: " + m.statuses() + "\n" + m.proc.out;
        return f;
    }
    f.after_migrate = dump_instance(f.migrated, ignored_values());
    f.after_migrate_masked = dump_instance(f.migrated, set_columns());
    fs::path data_only = f.work / "data-only";
    copy_instance(f.start, data_only);
    RunOutcome d = run_rzvmig(f, data_only, f.work / "clean-data-migrate", Command::Migrate, "",
                              Sides{true, false});
    if (!d.success()) {
        f.error = "clean MIGRATE of the data server: " + d.statuses() + "\n" + d.proc.out;
        return f;
    }
    f.after_data_migrate_masked = dump_instance(data_only, set_columns());
    remove_tree(data_only);
    fs::path fell_back = f.work / "fell-back";
    copy_instance(f.migrated, fell_back);
    RunOutcome b2 = run_rzvmig(f, fell_back, f.work / "clean-fallback", Command::Fallback);
    if (!b2.success()) {
        f.error = "clean FALLBACK: " + b2.statuses() + "\n" + b2.proc.out;
        return f;
    }
    f.after_fallback = dump_instance(fell_back, ignored_values());
    remove_tree(fell_back);
    f.ok = true;
    return f;
}

void remove_fixture(const Fixture& f) {
    if (f.work.empty() || std::getenv("RZV_SWEEP_KEEP")) return;
    fs::remove_all(f.work);
    if (on_postgres()) pg_drop_all();
}

long count_operations(const Fixture& f, Command cmd) {
    const fs::path& from = cmd == Command::Migrate ? f.start : f.migrated;
    auto reached = [&](long k) {
        fs::path dir = f.work / ("count-" + std::string(name(cmd)));
        copy_instance(from, dir / "instance");
        bool hit = !run_rzvmig(f, dir / "instance", dir / "run", cmd,
                               "any#" + std::to_string(k) + "=58004")
                        .announced.empty();
        remove_tree(dir);
        return hit;
    };
    long lo = 0, hi = 1;  // reached(lo) holds (k = 0 trivially), reached(hi) is to be tested
    while (reached(hi)) {
        lo = hi;
        hi *= 2;
    }
    while (hi - lo > 1) {
        long mid = (lo + hi) / 2;
        (reached(mid) ? lo : hi) = mid;
    }
    return lo;
}

KResult sweep_one(const Fixture& f, Command cmd, Fault fault, long k) {
    KResult r;
    r.k = k;
    fs::path dir = f.work / (std::string(name(cmd)) + (fault == Fault::Kill ? "-kill-" : "-") +
                             std::to_string(k));
    fs::path inst = dir / "instance";
    copy_instance(cmd == Command::Migrate ? f.start : f.migrated, inst);
    const Dump& want = cmd == Command::Migrate ? f.after_migrate : f.after_fallback;

    RunOutcome faulted = run_rzvmig(f, inst, dir / "faulted", cmd,
                                    "any#" + std::to_string(k) +
                                        (fault == Fault::Kill ? "=KILL" : "=58004"));
    r.reached = !faulted.announced.empty();
    r.operation = faulted.announced;
    r.faulted = faulted.statuses();
    if (fault == Fault::Kill && r.reached && faulted.proc.signal != 9)
        r.broken.push_back("KILL announced but the process was not killed: " + r.faulted);
    r.lost_rows = check_servers(f, inst, cmd, r.broken);
    check_claims(f, inst, cmd, faulted.done(), r.false_success);
    check_failures_named("faulted run", faulted.proc.out, r.silent_failure);
    check_exit_code("faulted run", faulted, r.false_success);

    r.diffs = diff(want, dump_instance(inst, ignored_values()));
    if (faulted.success() && r.diffs.empty()) {
        r.recovered = true;
        r.how = "absorbed";
    } else {
        // The DBA types the same command line again, both sides, as before. A named exception
        // looks at the state the faulted run left.
        fs::path faulted_state = dir / "faulted-state";
        if (!kExceptions.empty()) copy_instance(inst, faulted_state);
        RunOutcome rerun = run_rzvmig(f, inst, dir / "rerun", cmd);
        check_failures_named("rerun", rerun.proc.out, r.silent_failure);
        check_exit_code("rerun", rerun, r.false_success);
        r.diffs = diff(want, dump_instance(inst, ignored_values()));
        r.recovered = rerun.success() && r.diffs.empty();
        r.how = "rerun " + rerun.statuses();
        std::vector<std::string> broken_after;
        check_servers(f, inst, cmd, broken_after);
        for (auto& b : broken_after) r.broken.push_back("after rerun: " + b);
        if (!r.recovered) {
            std::string failed = failed_sections(rerun.proc.out);
            r.shortfall = "rerun " + rerun.statuses() + (failed.empty() ? "" : " " + failed) +
                          (r.diffs.empty() ? "" : ", " + r.diffs[0]);
            Facts facts{faulted_state, r.operation, faulted};
            if (const Exception* e = exception_for(cmd, facts)) {
                r.exception = std::string(e->name) + ": " + e->why;
                RunOutcome done = run_rzvmig(f, inst, dir / "finish", e->finish, "",
                                             e->finish_sides);
                r.diffs = diff(want, dump_instance(inst, ignored_values()));
                r.recovered = done.success() && r.diffs.empty();
                r.how += ", then " + std::string(name(e->finish)) + " " + done.statuses();
            }
        }
    }
    if (r.passed() && !std::getenv("RZV_SWEEP_KEEP")) remove_tree(dir);
    return r;
}

std::vector<long> ks(long n, long stride) {
    std::vector<long> out;
    if (const char* list = std::getenv("RZV_SWEEP_K"); list && *list) {
        std::istringstream in(list);
        for (std::string item; std::getline(in, item, ',');)
            if (long k = std::atol(item.c_str()); k > 0) out.push_back(k);
        return out;
    }
    for (long k = 1; k <= n; k += std::max(1L, stride)) out.push_back(k);
    if (!out.empty() && out.back() != n) out.push_back(n);
    return out;
}

std::vector<KResult> sweep_all(const Fixture& f, Command cmd, Fault fault,
                               const std::vector<long>& list) {
    std::vector<KResult> results(list.size());
    std::atomic<size_t> next{0};
    // On PostgreSQL every worker holds a few sessions of the shared cluster at a time.
    unsigned workers = usable_cores();
    if (on_postgres()) workers = std::min(workers, kPgWorkers);
    if (const char* j = std::getenv("RZV_SWEEP_JOBS"); j && std::atoi(j) > 0)
        workers = std::atoi(j);
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w)
        pool.emplace_back([&] {
            for (size_t i; (i = next++) < list.size();)
                results[i] = sweep_one(f, cmd, fault, list[i]);
        });
    for (auto& t : pool) t.join();
    return results;
}

std::string report(Command cmd, Fault fault, long n, const std::vector<KResult>& results) {
    std::ostringstream out;
    long reached = 0, passed = 0, by_exception = 0, rerun = 0, absorbed = 0, unsound = 0, lost = 0,
         false_success = 0, silent = 0, not_recovered = 0;
    for (const auto& r : results) {
        reached += r.reached;
        lost += r.lost_rows;
        unsound += !r.sound();
        false_success += !r.false_success.empty();
        silent += !r.silent_failure.empty();
        not_recovered += !r.recovered;
        if (r.passed()) {
            ++passed;
            if (!r.exception.empty())
                ++by_exception;
            else if (r.how == "absorbed")
                ++absorbed;
            else
                ++rerun;
        }
        if (r.passed() && r.exception.empty()) continue;
        out << "  k=" << r.k << (r.passed() ? " (named exception) " : " FAILED ") << r.operation
            << "\n    faulted run: " << r.faulted << "\n";
        for (const auto& x : r.false_success) out << "    false success: " << x << "\n";
        for (const auto& x : r.silent_failure) out << "    silent failure: " << x << "\n";
        if (!r.shortfall.empty())
            out << "    same command again fell short: " << r.shortfall << "\n";
        if (!r.exception.empty()) out << "    exception " << r.exception << "\n";
        out << "    recovery: " << r.how << (r.recovered ? "" : " (not recovered)") << "\n";
        for (const auto& b : r.broken) out << "    broken: " << b << "\n";
        if (!r.recovered)
            for (const auto& d : r.diffs) out << "    differs: " << d << "\n";
    }
    std::ostringstream head;
    head << name(cmd) << (fault == Fault::Kill ? " SIGKILL" : " 58004") << " sweep: N=" << n
         << ", trials " << results.size() << ", faults reached " << reached << ", passed " << passed
         << " (absorbed " << absorbed << ", recovered by the same command " << rerun
         << ", by a named exception " << by_exception << "); not recovered " << not_recovered
         << ", false successes " << false_success << ", silent failures " << silent << ", unsound "
         << unsound << ", rows lost " << lost << "\n";
    return head.str() + out.str();
}

}  // namespace sweep
