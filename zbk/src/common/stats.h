// Operation counts for measurements: with ZBK_STATS naming a file, the runtime counts every
// embedded-SQL operation of the process and the rows its statements wrote, and at process exit
// appends one line with the counts to that file. Unset, each count is a test of one flag.
// Durable points (syncs of a server's log) are counted apart from the operations.
#pragma once

#include <cstdint>

namespace zbk::stats {

enum class Op {
    Connect,
    ConnectReset,
    Prepare,
    Execute,
    Immediate,
    Open,
    Fetch,
    Close,
    Commit,
    Rollback
};

void count(Op op);
// Rows inserted, updated or deleted by a successful EXECUTE or EXECUTE IMMEDIATE.
void rows_written(int64_t rows);
// SQLite's memory when one of its connections closes: that connection's parsed schema and page
// cache, and the process's peak of all SQLite memory so far. The line keeps the largest of each.
void sqlite_memory(int64_t schema_bytes, int64_t cache_bytes, int64_t peak_bytes);
// A durable point: a server's log synced (or flushed) so that its commits so far survive a crash
// of the machine. Counted whether or not ZBK_STATS is set, so that tests can read the count.
void synced();
long long syncs();
// A request to a PostgreSQL server that waits for its answer.
void round_trip();

}  // namespace zbk::stats
