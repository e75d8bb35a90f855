// The fault sweep: fixture, one faulted run per k with its checks and recovery, the figures.
#include "sweep.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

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

std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

std::string rzvmig_path() { return env_or("RZV_SWEEP_RZVMIG", RZV_SWEEP_RZVMIG); }
std::string zbk_path() { return env_or("RZV_SWEEP_ZBK", RZV_SWEEP_ZBK); }
fs::path root_dir() { return RZV_SWEEP_ROOT; }

fs::path server_file(const fs::path& instance, const std::string& server) {
    return instance / "servers" / (server + ".db");
}

void copy_instance(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::create_directories(to.parent_path());
    fs::copy(from, to, fs::copy_options::recursive);
}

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
    // The requested sides that did not end with "Success". Without a summary line (the process
    // was killed) a side counts as done when its section ended with message 715.
    Sides unfinished() const {
        if (side1.empty()) {
            auto ended = [&](const char* side) {
                std::istringstream out(proc.out);
                for (std::string line; std::getline(out, line);)
                    if (line.find("RZV2715E") != std::string::npos &&
                        line.find(side) != std::string::npos)
                        return true;
                return false;
            };
            return {sides.data && !ended("data server"), sides.subscriber && !ended("subscriber")};
        }
        return {sides.data && side1 != "Success", sides.subscriber && side2 != "Success"};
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

// Runs a ddl/ script at a server with the admin tool.
bool admin_script(const fs::path& instance, const std::string& server, const std::string& script) {
    Proc p = run(zbk_path(),
                 {"--instance", instance.string(), "sql", server, "-f",
                  (root_dir() / "ddl" / script).string()},
                 instance);
    return p.exit_code == 0;
}

// Every server file passes the integrity check; every version-1 row of the starting state is in
// its table or its backup. Appends what is broken; returns the number of rows lost.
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
            if (*name) now.push_back(read_table(server_file(instance, w.server), name));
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

bool has_table(const fs::path& instance, const std::string& server, const std::string& name) {
    return read_table(server_file(instance, server), name).type == "table";
}

// What a DBA does before a new MIGRATE after FALLBACK: re-create the current tables that
// FALLBACK dropped.
void recreate_current_tables(const fs::path& instance) {
    if (!has_table(instance, "DSHOST", "RZV.QMXSNAP_REGISTER") &&
        !has_table(instance, "DSHOST", "RZV.QMXSNAP_PRUNCNTL"))
        admin_script(instance, "DSHOST", "capture.sql");
    if (!has_table(instance, "APPLYCTL", "RZV.QMXSNAP_SUBS_SET") &&
        !has_table(instance, "APPLYCTL", "RZV.QMXSNAP_SUBS_MEMBR"))
        admin_script(instance, "APPLYCTL", "apply.sql");
}

// Why a faulted run may leave a state that a plain rerun does not bring to the clean end state,
// as the utility is meant to behave. Each reason is told by the failed operation or by the
// state the faulted run left; `path` says the documented path must then reach the clean state.
struct Facts {
    const fs::path& inst;     // the state the faulted run left
    const std::string& op;    // the announced operation
    const std::string& data;  // the faulted run's statuses: data server, subscriber
    const std::string& subscriber;
};

struct Reason {
    Command cmd;
    bool (*applies)(const Facts& facts);
    bool path;
    const char* why;
};

bool op_has(const std::string& op, const char* text) { return op.find(text) != std::string::npos; }

bool missing_object(const fs::path& inst, const char* server, const char* name) {
    return read_table(server_file(inst, server), name).type.empty();
}

bool pruning_name_missing(const Facts& facts) {
    const fs::path& inst = facts.inst;
    for (const auto& w : kWatched)
        if (*w.backup && std::string(w.server) == "DSHOST" &&
            std::string(w.table).find("PRUNE") != std::string::npos &&
            missing_object(inst, w.server, w.table) && !missing_object(inst, w.server, w.backup))
            return true;
    return false;
}

const Reason kReasons[] = {
    {Command::Migrate,
     [](const Facts& x) { return missing_object(x.inst, "DSHOST", "RZV.QMXSNAP_CD_CNTL");
     },
     true,
     "no RZV.QMXSNAP_CD_CNTL after its CREATE VIEW unit failed: a later MIGRATE stops with -500; "
     "FALLBACK re-creates the table"},
    {Command::Migrate, pruning_name_missing,
     false,
     "a pruning-control name is missing after its CREATE VIEW unit failed: MIGRATE passes it "
     "over (726) and FALLBACK too (727); its rows stay in the backup"},
    {Command::Migrate,
     [](const Facts& x) {
         return !missing_object(x.inst, "ROUTER", "SUBS1.QMXSNAP_ROUTING") &&
                !missing_object(x.inst, "ROUTER", "SUBS1.QMXSNAP_ROUTING1");
     },
     false,
     "the drop of the retired routing table failed: the subscriber's migration returns 0 "
     "whatever the drop's outcome, and both routing tables stay"},
    {Command::Fallback, pruning_name_missing, false,
     "a pruning-control view was dropped (committed at once) and restoring the table failed: "
     "no object of the version-1 name is left, a second FALLBACK issues 727 for it and does not "
     "restore it; its rows stay in the backup"},
    {Command::Fallback,
     [](const Facts& x) {
         return x.subscriber == "Success" && missing_object(x.inst, "ROUTER", "SUBS1.QMXSNAP_ROUTING");
     },
     false,
     "the copy back into the re-created routing table failed: the subscriber's fallback returns "
     "0 with SUBS1.QMXSNAP_ROUTING1 kept (and the creation rolled back); the sets are gone, so a "
     "further FALLBACK stops at 771"},
    {Command::Fallback,
     [](const Facts& x) {
         return x.data != "Success" &&
                read_table(server_file(x.inst, "DSHOST"), "RZV.QMXSNAP_CD_CNTL").type == "table" &&
                missing_object(x.inst, "DSHOST", "RZV.QMXSNAP_CD_CNTL1") &&
                !missing_object(x.inst, "DSHOST", "RZV.QMXSNAP_REGISTER");
     },
     false,
     "the drop of RZV.QMXSNAP_REGISTER failed after RZV.QMXSNAP_CD_CNTL1 was dropped (each drop "
     "commits): the version-1 table is complete, the current table is left over, and a second "
     "FALLBACK fails copying the dropped RZV.QMXSNAP_CD_CNTL1 (42704)"},
    {Command::Fallback,
     [](const Facts& x) {
         if (x.subscriber == "Success") return false;
         Table sets = read_table(server_file(x.inst, "APPLYCTL"), "RZV.QMXSNAP_SUBS_SET");
         return sets.type.empty() || sets.rows.empty();
     },
     true,
     "the subscriber's sets were deleted (its open work committed on leaving the control "
     "server) before the failure: a further FALLBACK stops at 726 or 771 and does not reach the "
     "routing table again; the data server is then fallen back on its own (S= only)"},
};

// Reasons told by the operation alone, for both commands: the existence and type tests.
const char* operation_reason(const std::string& op) {
    if (op_has(op, ": SELECT * FROM ") || op_has(op, ":  SELECT * FROM "))
        return "a failed existence test (the PREPARE of check_object) counts as a missing object; "
               "the side goes on without that step and reports success";
    if (op_has(op, "SYSTABLES  WHERE CREATOR = ? AND NAME = ?") ||
        op_has(op, "SYSTABLES  WHERE DBNAME = ? AND NAME = ?"))
        return "a failed type lookup (find_object_type) is reported and rolled back, but the "
               "object still counts as existing and the side goes on: its open unit of work is "
               "undone and the side reports success";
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

// The same, plus what FALLBACK carries back into the version-1 subscriptions from the current
// sets (status, synchpoint, log marker, last run), for a state reached through FALLBACK.
const Ignored& carried_values() {
    static const Ignored carried = [] {
        Ignored c = ignored_values();
        for (const char* col : {"STATUS", "LAST_DIFF_SEQUENCE", "QMXSNAP_LOGMARKER", "LASTRUN"})
            c.insert({"SUBS1.QMXSNAP_REF_CNTL", col});
        return c;
    }();
    return carried;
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
    Proc b = run("/bin/bash",
                 {(root_dir() / "demo" / "build-instance.sh").string(), zbk_path(),
                  f.start.string(), run_dir.string()},
                 f.work);
    if (b.exit_code != 0) {
        f.error = "demo/build-instance.sh failed: " + b.err;
        return f;
    }
    f.password = f.work / "DBA1.PWD";
    fs::copy_file(run_dir / "DBA1.PWD", f.password);
    for (const auto& w : kWatched) f.v1.push_back(read_table(server_file(f.start, w.server), w.table));
    copy_instance(f.start, f.migrated);
    RunOutcome m = run_rzvmig(f, f.migrated, f.work / "clean-migrate", Command::Migrate);
    if (!m.success()) {
        f.error = "clean MIGRATE: " + m.statuses() + "\n" + m.proc.out;
        return f;
    }
    f.after_migrate = dump_instance(f.migrated, ignored_values());
    f.after_migrate_carried = dump_instance(f.migrated, carried_values());
    fs::path fell_back = f.work / "fell-back";
    copy_instance(f.migrated, fell_back);
    RunOutcome b2 = run_rzvmig(f, fell_back, f.work / "clean-fallback", Command::Fallback);
    if (!b2.success()) {
        f.error = "clean FALLBACK: " + b2.statuses() + "\n" + b2.proc.out;
        return f;
    }
    f.after_fallback = dump_instance(fell_back, ignored_values());
    f.ok = true;
    return f;
}

void remove_fixture(const Fixture& f) {
    if (!f.work.empty() && !std::getenv("RZV_SWEEP_KEEP")) fs::remove_all(f.work);
}

long count_operations(const Fixture& f, Command cmd) {
    const fs::path& from = cmd == Command::Migrate ? f.start : f.migrated;
    auto reached = [&](long k) {
        fs::path dir = f.work / ("count-" + std::string(name(cmd)));
        copy_instance(from, dir / "instance");
        bool hit = !run_rzvmig(f, dir / "instance", dir / "run", cmd,
                               "any#" + std::to_string(k) + "=58004")
                        .announced.empty();
        fs::remove_all(dir);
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
    r.diffs = diff(want, dump_instance(inst, ignored_values()));
    if (r.diffs.empty()) {
        // Nothing is missing: the failure was absorbed, or it hit a COMMIT with nothing left to
        // commit (the side then reports a failure over a complete state; a second FALLBACK of a
        // host would stop at -530 by design, its current tables being gone).
        r.recovered = true;
        r.how = faulted.success() ? "absorbed" : "state complete although " + r.faulted;
    } else {
        // A DBA reruns the sides that did not succeed (a side that did is converted already:
        // a second MIGRATE of it is no recovery step); both when the run claimed success.
        fs::path faulted_state = dir / "faulted-state";
        copy_instance(inst, faulted_state);
        Sides todo = faulted.unfinished();
        if (!todo.data && !todo.subscriber) todo = {};
        RunOutcome rerun = run_rzvmig(f, inst, dir / "rerun", cmd, "", todo);
        r.diffs = diff(want, dump_instance(inst, ignored_values()));
        r.recovered = rerun.success() && r.diffs.empty();
        r.how = "rerun";
        if (!r.recovered) {
            r.shortfall = "rerun " + rerun.statuses() + (r.diffs.empty() ? "" : ", " + r.diffs[0]);
            std::vector<std::string> broken_after;
            check_servers(f, inst, cmd, broken_after);
            for (auto& b : broken_after) r.broken.push_back("after rerun: " + b);
            const Reason* reason = nullptr;
            Facts facts{faulted_state, r.operation, faulted.side1, faulted.side2};
            const char* why = fault == Fault::Error ? operation_reason(r.operation) : nullptr;
            if (why) r.documented = why;
            else
                for (const auto& rs : kReasons)
                    if (rs.cmd == cmd && rs.applies(facts)) {
                        reason = &rs;
                        r.documented = rs.why;
                        break;
                    }
            if (reason && reason->path && cmd == Command::Migrate) {
                // FALLBACK restores the version-1 layout of the side that failed; the current
                // tables it dropped are made again; a new MIGRATE of every unfinished side must
                // then reach the clean end state, apart from the values FALLBACK carries back.
                Sides back_sides{rerun.sides.data && rerun.side1 == "Failure",
                                 rerun.sides.subscriber && rerun.side2 == "Failure"};
                RunOutcome back = run_rzvmig(f, inst, dir / "path-fallback", Command::Fallback, "", back_sides);
                recreate_current_tables(inst);
                RunOutcome again = run_rzvmig(f, inst, dir / "path-migrate", Command::Migrate, "",
                                              rerun.unfinished());
                r.diffs = diff(f.after_migrate_carried, dump_instance(inst, carried_values()));
                r.recovered = back.success() && again.success() && r.diffs.empty();
                r.how = "FALLBACK " + back.statuses() + ", then MIGRATE " + again.statuses();
            } else if (reason && reason->path) {
                // FALLBACK of the data server alone; its server must reach the clean end state.
                RunOutcome data = run_rzvmig(f, inst, dir / "path-fallback", Command::Fallback, "",
                                             Sides{true, false});
                auto only_data = [](const Dump& d) {
                    Dump out;
                    for (const auto& [key, lines] : d)
                        if (key.rfind("DSHOST ", 0) == 0) out[key] = lines;
                    return out;
                };
                bool data_done = rerun.side1 == "Success";
                r.diffs = diff(only_data(want), only_data(dump_instance(inst, ignored_values())));
                r.recovered = (data_done || data.success()) && r.diffs.empty();
                r.how = "FALLBACK S= only: " + data.statuses();
            } else if (reason || !r.documented.empty()) {
                r.recovered = true;  // nothing more to reach: the rows check above still holds
                r.how = "rerun " + rerun.statuses() + ", state as documented";
            }
        }
    }
    if (r.passed() && !std::getenv("RZV_SWEEP_KEEP")) fs::remove_all(dir);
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
    unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    if (const char* j = std::getenv("RZV_SWEEP_JOBS"); j && std::atoi(j) > 0) workers = std::atoi(j);
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w)
        pool.emplace_back([&] {
            for (size_t i; (i = next++) < list.size();) results[i] = sweep_one(f, cmd, fault, list[i]);
        });
    for (auto& t : pool) t.join();
    return results;
}

std::string report(Command cmd, Fault fault, long n, const std::vector<KResult>& results) {
    std::ostringstream out;
    long survived = 0, lost = 0, reached = 0, documented = 0;
    for (const auto& r : results) {
        reached += r.reached;
        lost += r.lost_rows;
        survived += r.passed();
        if (!r.shortfall.empty() && r.passed()) ++documented;
        if (r.passed() && r.shortfall.empty() && r.how.rfind("state complete", 0) != 0) continue;
        out << "  k=" << r.k << (!r.passed() ? " FAILED " : r.shortfall.empty() ? " " : " (documented) ")
            << r.operation
            << "\n    faulted run: " << r.faulted << "\n";
        if (!r.shortfall.empty()) out << "    " << r.shortfall << "\n";
        if (!r.documented.empty()) out << "    reason: " << r.documented << "\n";
        out << "    recovery: " << r.how << (r.recovered ? "" : " (not recovered)") << "\n";
        for (const auto& b : r.broken) out << "    broken: " << b << "\n";
        if (!r.recovered)
            for (const auto& d : r.diffs) out << "    differs: " << d << "\n";
    }
    std::ostringstream head;
    head << name(cmd) << (fault == Fault::Kill ? " SIGKILL" : " 58004") << " sweep: N=" << n
         << ", k swept " << results.size() << ", faults reached " << reached << ", survived "
         << survived << " (" << documented << " through the documented path), rows lost " << lost
         << "\n";
    return head.str() + out.str();
}

}  // namespace sweep
