// Rehearsals on the real binary: the same messages and exit code as the real run, every server
// as before afterwards, and a .CHG file that lists exactly the tables and views the real run
// then changes (computed here from the servers' objects and rows before and after it). Also a
// rehearsal killed half way, and one that runs out of the PostgreSQL lock table.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "apply_fixtures.h"
#include "capture_fixtures.h"
#include "fixtures.h"
#include "harness.h"
#include "server_state.h"

using namespace scenario;

namespace {

const std::vector<std::string> kMigrate = {"MIGRATE", "D=MIG",   "S=SRV1",
                                           "C=CNTL",  "T=ROUTE", "U=SUBS1"};
const std::vector<std::string> kFallback = {"FALLBACK", "D=MIG",   "S=SRV1",
                                            "C=CNTL",   "T=ROUTE", "U=SUBS1"};
const std::vector<std::string> kCleanup = {"CLEANUP", "D=MIG",   "S=SRV1",
                                           "C=CNTL",  "T=ROUTE", "U=SUBS1"};

std::vector<std::string> rehearsal_of(const std::vector<std::string>& args) {
    std::vector<std::string> r = {"--rehearse"};
    r.insert(r.end(), args.begin(), args.end());
    return r;
}

sweep::Dump state_of(const Instance& inst) { return sweep::dump_instance(inst.dir() / "zbk", {}); }

std::string state_diff(const sweep::Dump& want, const sweep::Dump& got) {
    std::string out;
    for (const auto& l : sweep::diff(want, got)) out += l + "\n";
    for (const auto& l : sweep::diff(got, want)) out += "(reverse) " + l + "\n";
    return out;
}

// A table or view of a server: its definition with those of its indexes, and its rows.
struct Object {
    std::string type;
    std::string definition;
    std::vector<std::string> rows;
};
using Objects = std::map<std::pair<std::string, std::string>, Object>;  // (server, OWNER.NAME)

// The table an index definition names after ON: "S.T" on SQLite, "S"."T" on PostgreSQL.
std::string indexed_table(const std::string& def) {
    size_t on = def.find(" ON ");
    if (on == std::string::npos) return "";
    std::string name;
    size_t i = on + 4;
    while (i < def.size() && def[i] != ' ' && def[i] != '(') {
        if (def[i] != '"') name += def[i];
        ++i;
    }
    return name;
}

Objects objects_of(const sweep::Dump& dump) {
    Objects out;
    std::vector<std::pair<std::pair<std::string, std::string>, std::string>> indexes;
    for (const auto& [key, lines] : dump) {
        size_t space = key.find(' ');
        if (space == std::string::npos || lines.empty()) continue;
        std::string server = key.substr(0, space), name = key.substr(space + 1);
        const std::string& head = lines[0];
        size_t colon = head.find(": ");
        std::string type = head.substr(0, colon);
        std::string def = colon == std::string::npos ? "" : head.substr(colon + 2);
        if (type == "index") {
            indexes.push_back({{server, indexed_table(def)}, def});
            continue;
        }
        if (name.find('.') == std::string::npos) continue;
        Object o{type, def, {lines.begin() + 1, lines.end()}};
        out[{server, name}] = o;
    }
    std::sort(indexes.begin(), indexes.end());
    for (const auto& [table, def] : indexes) {
        auto it = out.find(table);
        if (it != out.end()) it->second.definition += "\n" + def;
    }
    return out;
}

// Rows of every view (what a SELECT COUNT(*) through it gives; "-" when it cannot be read).
std::map<std::pair<std::string, std::string>, std::string> view_rows(const Instance& inst,
                                                                     const Objects& objects) {
    std::map<std::pair<std::string, std::string>, std::string> out;
    for (const auto& [key, o] : objects) {
        if (o.type != "view") continue;
        ProcResult r = inst.zbk({"sql", key.first, "--tsv", "SELECT COUNT(*) FROM " + key.second},
                                true);
        std::string n = r.out.substr(0, r.out.find('\n'));
        out[key] = r.exit_code == 0 ? n : "-";
    }
    return out;
}

struct Snapshot {
    Objects objects;
    std::map<std::pair<std::string, std::string>, std::string> views;

    std::string rows(const std::pair<std::string, std::string>& key) const {
        auto it = objects.find(key);
        if (it == objects.end()) return "-";
        if (it->second.type == "view") return views.at(key);
        return std::to_string(it->second.rows.size());
    }
};

Snapshot snapshot(const Instance& inst, const sweep::Dump& dump) {
    Snapshot s{objects_of(dump), {}};
    s.views = view_rows(inst, s.objects);
    return s;
}

// The .CHG lines the difference between two states makes, sorted.
std::vector<std::string> expected_changes(const Snapshot& before, const Snapshot& after) {
    std::set<std::pair<std::string, std::string>> keys;
    for (const auto& [k, o] : before.objects) keys.insert(k);
    for (const auto& [k, o] : after.objects) keys.insert(k);
    std::vector<std::string> out;
    auto line = [&](const std::pair<std::string, std::string>& k, const std::string& type,
                    const std::string& change, const std::string& b, const std::string& a) {
        out.push_back(k.first + "\t" + k.second + "\t" + type + "\t" + change + "\t" + b + "\t" +
                      a);
    };
    for (const auto& k : keys) {
        auto b = before.objects.find(k);
        auto a = after.objects.find(k);
        bool was = b != before.objects.end(), is = a != after.objects.end();
        if (was && is && b->second.type == a->second.type) {
            bool differ = b->second.definition != a->second.definition ||
                          (a->second.type == "table" && b->second.rows != a->second.rows);
            if (differ) line(k, a->second.type, "changed", before.rows(k), after.rows(k));
            continue;
        }
        if (was) line(k, b->second.type, "dropped", before.rows(k), "-");
        if (is) line(k, a->second.type, "created", "-", after.rows(k));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The lines of the run directory's .CHG file after its header, sorted; `header` receives the
// header line.
std::vector<std::string> change_lines(const Instance& inst, std::string* header = nullptr) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(inst.dir())) {
        if (e.path().extension() != ".CHG") continue;
        std::istringstream in(read_file(e.path()));
        std::string l;
        bool first = true;
        while (std::getline(in, l)) {
            if (first && header) *header = l;
            if (!first) out.push_back(l);
            first = false;
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool has_change_file(const Instance& inst) {
    for (const auto& e : std::filesystem::directory_iterator(inst.dir()))
        if (e.path().extension() == ".CHG") return true;
    return false;
}

std::vector<int> without(std::vector<int> numbers, int number) {
    numbers.erase(std::remove(numbers.begin(), numbers.end(), number), numbers.end());
    return numbers;
}

struct Case {
    const char* name;
    std::function<void(const Instance&)> setup;
    std::vector<std::string> args;
    int messages_758;  // servers the run reaches
};

void migrated(const Instance& inst) {
    both_sides_setup(inst);
    RunResult r = inst.rzvmig(kMigrate);
    ASSERT_EQ(r.exit_code, 0) << r.out;
}

const std::vector<Case> kCases = {
    {"MIGRATE of both sides", both_sides_setup, kMigrate, 6},
    {"FALLBACK after a MIGRATE", migrated, kFallback, 6},
    {"CLEANUP after a MIGRATE", migrated, kCleanup, 5},
    // the data server lacks a current table: the small tables are converted and committed,
    // then the pruning control stops the data server; the subscriber is left pending
    {"MIGRATE that fails half way",
     [](const Instance& inst) {
         both_sides_setup(inst);
         inst.sql("SRV1", "DROP TABLE RZV.QMXSNAP_PRUNCNTL");
     },
     kMigrate, 3},
};

TEST(Rehearsal, RunsAsTheRealRunAndListsWhatItChanges) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Instance inst;
        c.setup(inst);
        if (testing::Test::HasFatalFailure()) return;
        const sweep::Dump before = state_of(inst);
        const Snapshot first = snapshot(inst, before);

        RunResult rehearsal = inst.rzvmig(rehearsal_of(c.args));
        EXPECT_EQ(state_diff(before, state_of(inst)), "") << "the rehearsal changed the servers";
        std::string header;
        std::vector<std::string> listed = change_lines(inst, &header);
        EXPECT_EQ(header, "server\tobject\ttype\tchange\trows_before\trows_after");
        // run files of its own, and none of a real run
        const std::string stem = c.args[0] + "_REHEARSAL_";
        int own = 0;
        for (const auto& f : rehearsal.files) {
            if (f.rfind(stem, 0) == 0) ++own;
            EXPECT_NE(f.rfind(c.args[0] + "_2", 0), 0u) << f;
        }
        EXPECT_EQ(own, 3) << "RPT, TRC and CHG";
        EXPECT_NE(rehearsal.trace.find(c.args[0] + " REHEARSAL TRACE"), std::string::npos);

        RunResult real = inst.rzvmig(c.args);
        EXPECT_EQ(rehearsal.exit_code, real.exit_code) << rehearsal.out;
        EXPECT_EQ(without(rehearsal.messages(), kMsgRehearsalSummary), real.messages())
            << rehearsal.out << "\n--- real run:\n"
            << real.out;
        // the console ends with one 758 per server reached
        std::vector<int> m = rehearsal.messages();
        ASSERT_GE(m.size(), static_cast<size_t>(c.messages_758));
        EXPECT_EQ(std::vector<int>(m.end() - c.messages_758, m.end()),
                  std::vector<int>(static_cast<size_t>(c.messages_758), kMsgRehearsalSummary))
            << rehearsal.out;
        EXPECT_EQ(std::count(m.begin(), m.end(), kMsgRehearsalSummary), c.messages_758);

        const Snapshot last = snapshot(inst, state_of(inst));
        std::vector<std::string> expected = expected_changes(first, last);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(listed, expected);
    }
}

// Killed at points of the data server's work and of the subscriber's, with units of work
// committed (inside the rehearsal) before the kill: every server is as before.
TEST(Rehearsal, KilledHalfWayLeavesEveryServerAsBefore) {
    Instance inst;
    both_sides_setup(inst);
    const sweep::Dump before = state_of(inst);
    for (const char* rule : {"any#60=KILL", "any#250=KILL"}) {
        SCOPED_TRACE(rule);
        RunResult killed = inst.rzvmig(rehearsal_of(kMigrate), {{"ZBK_FAULTS", rule}});
        EXPECT_NE(killed.err.find(std::string("zbk: fault injected: ") + rule), std::string::npos)
            << killed.err;
        EXPECT_NE(killed.exit_code, 0);
        EXPECT_EQ(state_diff(before, state_of(inst)), "");
    }
    // and the instance is the one a real run expects
    RunResult real = inst.rzvmig(kMigrate);
    EXPECT_EQ(real.exit_code, 0) << real.out;
}

// The lock table running out (53200, injected here as PostgreSQL would report it) ends the
// rehearsal with 759 in place of 758 and no .CHG file; the run's messages are those of a real
// run that meets the same failure, and nothing is changed.
TEST(Rehearsal, ExhaustedLockTableEndsWithItsMessage) {
    Instance inst;
    both_sides_setup(inst);
    const sweep::Dump before = state_of(inst);
    const std::map<std::string, std::string> fault = {{"ZBK_FAULTS", "execute#12=53200"}};
    RunResult rehearsal = inst.rzvmig(rehearsal_of(kMigrate), fault);
    EXPECT_EQ(state_diff(before, state_of(inst)), "");
    EXPECT_FALSE(has_change_file(inst));
    std::vector<int> m = rehearsal.messages();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back(), kMsgRehearsalLockTableFull) << rehearsal.out;
    EXPECT_EQ(std::count(m.begin(), m.end(), kMsgRehearsalSummary), 0);

    RunResult real = inst.rzvmig(kMigrate, fault);
    EXPECT_EQ(without(m, kMsgRehearsalLockTableFull), real.messages()) << rehearsal.out;
    EXPECT_EQ(rehearsal.exit_code, real.exit_code);
}

}  // namespace
