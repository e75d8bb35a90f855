// The busy handler of every SQLite connection: SQLite calls it while another program holds a
// lock the connection needs (a write transaction on the file at BEGIN IMMEDIATE, the file in
// exclusive locking mode at open). It sleeps as SQLite's own busy timeout does, a few
// milliseconds at first and then 100 ms at a time, until the lock timeout has been slept.
// SQLite's cancel does not reach a statement in such a wait, so the handler ends it itself
// while an interruption is pending (from zbk_interrupt to the program's ROLLBACK): a signal
// stops the waiting statement within one sleep instead of at the timeout, and one that came
// just before the statement stops it at its first call. The statement then fails with
// SQLITE_BUSY, which the error mapping reports as the interruption's 57014.
#include "sqlite/sqlite_lock_wait.h"

#include <sqlite3.h>
#include <time.h>

#include <cstdint>

#include "common/engine.h"
#include "common/interrupt.h"

namespace zbk::engine {

namespace {

// The sleeps of one wait in milliseconds, by the number of calls before; the last one repeats.
constexpr int kSleeps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
constexpr int kKinds = static_cast<int>(sizeof kSleeps / sizeof kSleeps[0]);

bool interrupted_wait = false;  // the last wait ended for an interruption

// The milliseconds slept by the first `count` calls of a wait.
long long slept_before(int count) {
    long long total = 0;
    for (int i = 0; i < count && i < kKinds; ++i) total += kSleeps[i];
    if (count > kKinds) total += static_cast<long long>(count - kKinds) * kSleeps[kKinds - 1];
    return total;
}

// `count` is the number of calls before in this wait. 0 ends the wait, 1 tries the lock again.
int on_busy(void* timeout, int count) {
    interrupted_wait = interrupt::pending();
    if (interrupted_wait) return 0;
    const long long limit = reinterpret_cast<intptr_t>(timeout);
    const long long prior = slept_before(count);
    long long ms = kSleeps[count < kKinds ? count : kKinds - 1];
    if (prior + ms > limit) ms = limit - prior;
    if (ms <= 0) return 0;
    // A signal ends the sleep early (nanosleep is not restarted).
    struct timespec t = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
    interrupted_wait = interrupt::pending();
    return interrupted_wait ? 0 : 1;
}

}  // namespace

void wait_for_locks(sqlite3* db) {
    sqlite3_busy_handler(db, on_busy, reinterpret_cast<void*>(intptr_t{lock_timeout_ms()}));
}

bool lock_wait_interrupted() {
    const bool was = interrupted_wait;
    interrupted_wait = false;
    return was;
}

}  // namespace zbk::engine
