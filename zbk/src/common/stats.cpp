// ZBK_STATS: the operation counts of the process, appended to the named file at exit as
//   zbk-stats: operations=T connect=N connect_reset=N prepare=N execute=N immediate=N open=N
//   fetch=N close=N commit=N rollback=N rows_written=N sqlite_schema_kb=N sqlite_cache_kb=N
//   sqlite_peak_kb=N syncs=N round_trips=N
// (one line; syncs are the durable points and round_trips the requests to PostgreSQL servers,
// neither of them operations). The file is opened only then, so
// the counts cost nothing but additions.
#include "common/stats.h"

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
    long long sqlite_kb[3] = {};  // schema, cache, peak
    long long syncs = 0;
    long long round_trips = 0;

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
        std::fprintf(
            f,
            " rows_written=%lld sqlite_schema_kb=%lld sqlite_cache_kb=%lld sqlite_peak_kb=%lld"
            " syncs=%lld round_trips=%lld\n",
            rows, sqlite_kb[0], sqlite_kb[1], sqlite_kb[2], syncs, round_trips);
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

void sqlite_memory(int64_t schema_bytes, int64_t cache_bytes, int64_t peak_bytes) {
    Counts& c = counts();
    if (c.file.empty()) return;
    const int64_t bytes[3] = {schema_bytes, cache_bytes, peak_bytes};
    for (int i = 0; i < 3; ++i)
        if (bytes[i] / 1024 > c.sqlite_kb[i]) c.sqlite_kb[i] = bytes[i] / 1024;
}

void synced() { ++counts().syncs; }

long long syncs() { return counts().syncs; }

void round_trip() {
    Counts& c = counts();
    if (!c.file.empty()) ++c.round_trips;
}

}  // namespace zbk::stats
