// How a SQLite connection waits for a lock another program holds: SQLite's busy handler, which
// waits in short sleeps up to the lock timeout and ends the wait while an interruption is
// pending.
#pragma once

struct sqlite3;

namespace zbk::engine {

// Gives the connection the busy handler, for the process's lock timeout (ZBK_LOCK_TIMEOUT_MS).
void wait_for_locks(sqlite3* db);

// True when the last wait was ended by an interruption rather than by the timeout; asking
// forgets it, so that the one failure it caused is the interruption's.
bool lock_wait_interrupted();

}  // namespace zbk::engine
