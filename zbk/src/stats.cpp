// ZBK_STATS: the operation counts of the process, appended to the named file at exit as
//   zbk-stats: operations=T connect=N connect_reset=N prepare=N execute=N immediate=N open=N
//   fetch=N close=N commit=N rollback=N rows_written=N
// (one line). The file is opened only then, so the counts cost nothing but additions.
#include "stats.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zbk::stats {

namespace {

constexpr int kOps = 10;
constexpr const char* kOpNames[kOps] = {"connect",   "connect_reset", "prepare", "execute",
                                        "immediate", "open",          "fetch",   "close",
                                        "commit",    "rollback"};

struct Counts {
    std::string file;
    long long ops[kOps] = {};
    long long rows = 0;

    Counts() {
        const char* v = std::getenv("ZBK_STATS");
        if (v && *v) file = v;
    }
    ~Counts() {
        if (file.empty()) return;
        FILE* f = std::fopen(file.c_str(), "a");
        if (!f) return;
        long long total = 0;
        for (long long n : ops) total += n;
        std::fprintf(f, "zbk-stats: operations=%lld", total);
        for (int i = 0; i < kOps; ++i) std::fprintf(f, " %s=%lld", kOpNames[i], ops[i]);
        std::fprintf(f, " rows_written=%lld\n", rows);
        std::fclose(f);
    }
};

Counts& counts() {
    static Counts c;
    return c;
}

}  // namespace

void count(Op op) {
    Counts& c = counts();
    if (!c.file.empty()) ++c.ops[static_cast<int>(op)];
}

void rows_written(int64_t rows) {
    Counts& c = counts();
    if (!c.file.empty() && rows > 0) c.rows += rows;
}

}  // namespace zbk::stats
