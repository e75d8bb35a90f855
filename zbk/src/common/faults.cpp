// ZBK_FAULTS: parsing the rules, counting operations and announcing injected failures.
#include "common/faults.h"

#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace zbk::faults {

namespace {

// Reads ZBK_FAULTS and ZBK_TEST_PAUSE into one shared State on the first check() and answers later
// operations from memory. check() counts the operation first, then tries the pause rule, then the
// failure rules in the order written, and the first failure rule that hits gives the result. Both
// variables go through parse_rule() and hits(), so they share one syntax and one way of counting.
// Nothing locks State, so calls must not overlap between threads.
constexpr int kOps = 9;

// Rule OP names; index kOps is `any`.
constexpr const char* kOpNames[kOps + 1] = {"connect", "prepare", "execute", "immediate", "open",
                                            "fetch",   "close",   "commit",  "durable",   "any"};

struct Rule {
    std::string text;  // as written, for the announcement
    int op = 0;        // index into kOpNames
    // Zero doubles as the mark of a text rule, which is why parse_rule() refuses OP#0.
    long nth = 0;      // OP#K: K; 0 for OP~WORD
    std::string word;
    std::string state;
};

struct State {
    bool loaded = false;
    bool enabled = false;
    std::vector<Rule> rules;
    // One count for each operation, and at index kOps the total that `any` rules are measured
    // against.
    long counts[kOps + 1] = {};
    // ZBK_TEST_PAUSE: the rule, and the marker file written when it is hit (once).
    bool pause = false;
    Rule pause_rule;
    std::string pause_file;
};

State& state() {
    static State s;
    return s;
}

// The state that kills the process instead of failing the operation.
constexpr std::string_view kKill = "KILL";

// Accepts KILL or five letters or digits; lower case passes as well, since the state is not looked
// up in any table.
bool valid_state(std::string_view s) {
    if (s == kKill) return true;
    if (s.size() != 5) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// Splits from the right for the state and from the left for the operation, so WORD may itself
// contain '=', '#' or '~'. For `any#57=KILL` the state is KILL, the operation index 9 and nth 57.
// On false, r may be partly filled and must be dropped.
bool parse_rule(std::string_view text, Rule& r) {
    size_t eq = text.rfind('=');
    if (eq == std::string_view::npos) return false;
    r.text = std::string(text);
    r.state = std::string(text.substr(eq + 1));
    if (!valid_state(r.state)) return false;
    std::string_view left = text.substr(0, eq);
    size_t mark = left.find_first_of("#~");
    if (mark == std::string_view::npos) return false;
    std::string_view op = left.substr(0, mark);
    r.op = -1;
    // Runs up to and including kOps, because the last name is `any`.
    for (int i = 0; i <= kOps; ++i)
        if (op == kOpNames[i]) r.op = i;
    if (r.op < 0) return false;
    std::string_view arg = left.substr(mark + 1);
    if (arg.empty()) return false;
    if (left[mark] == '~') {
        r.word = std::string(arg);
        return true;
    }
    for (char c : arg)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    r.nth = std::atol(std::string(arg).c_str());
    return r.nth > 0;
}

// The pause rule has no state of its own, so a dummy `=00000` is added to satisfy parse_rule().
// `commit#2@/tmp/m` is parsed as `commit#2=00000`, with /tmp/m as the marker; the text is then put
// back without the dummy for the announcement.
void load_pause(State& s) {
    // ZBK_TEST_PAUSE=RULE@FILE: a rule without its state, then the marker's path.
    const char* pause = std::getenv("ZBK_TEST_PAUSE");
    std::string_view p = pause ? pause : "";
    size_t at = p.find('@');
    if (at != std::string_view::npos &&
        parse_rule(std::string(p.substr(0, at)) + "=00000", s.pause_rule)) {
        s.pause_rule.text = std::string(p.substr(0, at));
        s.pause = true;
        s.pause_file = std::string(p.substr(at + 1));
    } else if (!p.empty()) {
        std::fprintf(stderr, "zbk: ZBK_TEST_PAUSE: \"%.*s\" ignored\n", static_cast<int>(p.size()),
                     p.data());
    }
}

void load(State& s) {
    s = State{};
    s.loaded = true;
    load_pause(s);
    // Set before the early return below, so a pause works with ZBK_FAULTS unset.
    s.enabled = s.pause;
    const char* env = std::getenv("ZBK_FAULTS");
    if (!env || !*env) return;
    std::string_view all(env);
    // `<=` lets a trailing comma lead to one last empty item, which is skipped like the one in
    // `a,,b`.
    for (size_t start = 0; start <= all.size();) {
        size_t comma = all.find(',', start);
        std::string_view item = all.substr(start, comma == std::string_view::npos
                                                      ? std::string_view::npos
                                                      : comma - start);
        if (!item.empty()) {
            Rule r;
            if (parse_rule(item, r))
                s.rules.push_back(std::move(r));
            else
                std::fprintf(stderr, "zbk: ZBK_FAULTS: rule \"%.*s\" ignored\n",
                             static_cast<int>(item.size()), item.data());
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    s.enabled = s.pause || !s.rules.empty();
}

// Writes the marker (the process id) and waits until the test has made the file "<marker>.go".
void pause_here(State& s) {
    // Cleared before waiting, so the pause happens once until reload().
    s.pause = false;
    {
        std::ofstream marker(s.pause_file + ".tmp");
        marker << getpid() << "\n";
    }
    std::error_code ec;
    // The stream is closed by the end of its block before the rename, so whoever waits for the
    // marker finds it with the process id already in it.
    std::filesystem::rename(s.pause_file + ".tmp", s.pause_file, ec);
    while (!std::filesystem::exists(s.pause_file + ".go", ec))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Whether a rule hits the operation; `any` counts only operations that are `counted`.
bool hits(const Rule& r, int op, long nth, long any, bool counted, std::string_view text) {
    if (r.op != op && (r.op != kOps || !counted)) return false;
    // An `any` rule compares K with the total, other rules with their own operation's count. If a
    // connect and a prepare came first, the first execute has nth 1 and any 3, so `execute#1` and
    // `any#3` both hit it.
    long count = r.op == kOps ? any : nth;
    return r.nth ? r.nth == count : text.find(r.word) != std::string_view::npos;
}

void announce(const Rule& r, int op, long nth, std::string_view text,
              const char* what = "fault injected") {
    std::string shown;
    // Cuts the text to 160 characters and turns line breaks and tabs into blanks, which keeps the
    // announcement on one line.
    for (char c : text.substr(0, 160)) shown += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    std::fprintf(stderr, "zbk: %s: %s on %s #%ld%s%s\n", what, r.text.c_str(), kOpNames[op], nth,
                 shown.empty() ? "" : ": ", shown.c_str());
}

}  // namespace

std::optional<std::string> check(Op op, std::string_view text) {
    State& s = state();
    if (!s.loaded) load(s);
    if (!s.enabled) return std::nullopt;
    // The enum value is used as the index into counts and kOpNames, so Op and the names must stay
    // in the same order, with kOps one past the last Op.
    int i = static_cast<int>(op);
    long nth = ++s.counts[i];
    const bool counted = op != Op::Durable;
    long any = counted ? ++s.counts[kOps] : s.counts[kOps];
    if (s.pause && hits(s.pause_rule, i, nth, any, counted, text)) {
        announce(s.pause_rule, i, nth, text, "paused");
        pause_here(s);
    }
    for (const auto& r : s.rules) {
        if (!hits(r, i, nth, any, counted, text)) continue;
        announce(r, i, nth, text);
        if (r.state == kKill) {
            // SIGKILL cannot be caught and ends the process without flushing stdio, so buffered
            // output has to go out first.
            std::fflush(nullptr);
            std::raise(SIGKILL);
        }
        return r.state;
    }
    return std::nullopt;
}

void reload() { load(state()); }

}  // namespace zbk::faults
