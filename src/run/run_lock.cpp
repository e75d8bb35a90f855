// take_run_lock: the instance's run lock, taken before any server is touched and before the run
// files are opened, so that a refused run changes nothing, not even another run's trace file.
// Once the run holds it, the runtime keeps the server files the run reaches open until its end.
#include "run/run_lock.h"

#include <cstring>

#include "base/fixed_text.h"
#include "base/run_parms.h"
#include "db/db_session.h"
#include "msg/msg_writer.h"

namespace {

// Where the runtime reports the holder: the message shows it as its SQLERRMC field.
void keep_outcome(const struct sqlca& ca) {
    last_sql.sqlstate.set(ca.sqlstate, strnlen(ca.sqlstate, sizeof ca.sqlstate));
    last_sql.sqlcode = ca.sqlcode;
    int ml = ca.sqlerrml < 0 ? 0 : ca.sqlerrml;
    if (ml > static_cast<int>(sizeof ca.sqlerrmc)) ml = sizeof ca.sqlerrmc;
    last_sql.sqlerrml = static_cast<int16_t>(ml);
    last_sql.sqlerrmc.set(ca.sqlerrmc, strnlen(ca.sqlerrmc, static_cast<size_t>(ml)));
    last_sql.sqlerrp.set(ca.sqlerrp, strnlen(ca.sqlerrp, sizeof ca.sqlerrp));
}

}  // namespace

int take_run_lock() {
    fixed_text<32> holder;
    holder.set(run_parms.rehearse ? "rzvmig --rehearse " : "rzvmig ");
    holder.append(run_parms.command);
    struct sqlca ca;
    zbk_take_run_lock(&ca, holder.c_str());
    if (strncmp(ca.sqlstate, "00000", 5) == 0) {
        // The run owns the instance until it ends: a server it reaches again keeps its file
        // open, so that its schema is not read anew at each connection.
        zbk_keep_files();
        return 0;
    }
    keep_outcome(ca);
    snapshot_and_write(strncmp(ca.sqlstate, "57033", 5) == 0 ? kMsgRunLockHeld : kMsgRunLockFailed);
    return 4;
}
