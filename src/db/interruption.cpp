// The check point of an interruption: rollback, message 709, and the run marked interrupted.
#include "db/interruption.h"

#include <zbk/zbkapp.h>

#include "db/db_session.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"

// Turns a pending signal into one rollback and one message 709, then latches, so that later check
// points return false while the run ends.
volatile sig_atomic_t interrupt_signal = 0;

namespace {

bool acted = false;

}  // namespace

bool stop_for_interruption() {
    if (interrupt_signal == 0 || acted) return false;
    acted = true;
    trace_printf("\n  Signal %d: the run stops (the last statement ended with SQLSTATE %s).",
                 static_cast<int>(interrupt_signal), last_sql.sqlstate.c_str());
    // The rollback reports into an area of its own, so sqlca still holds the outcome of the
    // statement before it.
    struct sqlca rb;
    zbk_rollback(&rb);
    trace_printf("\n  ROLLBACK was performed.");
    snapshot_and_write(kMsgRunInterrupted);
    return true;
}

bool run_interrupted() { return acted; }
