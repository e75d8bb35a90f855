// sql_check: the outcome check after every statement, driven by the vt-code table; the check
// point of an interruption.
#include <cstring>

#include "db/db_session.h"
#include "db/interruption.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"

namespace {

struct vt_row {
    const char* code;
    const char* success_trace;
    int failure_msg;
};

const vt_row kVtTable[] = {
    {"CM", "\n  .. SQL COMMIT is ok.", kMsgCommitFailed},
    {"EX", "\n  .. SQL EXECUTE is ok.", kMsgExecuteFailed},
    {"EI", "\n  .. SQL EXECUTE IMMEDIATE is ok.", kMsgExecuteFailed},
    {"PE", "\n  .. SQL PREPARE STMT is ok.", kMsgPrepareFailed},
    {"OP", "\n  .. SQL OPEN CURSOR is ok.", kMsgOpenFailed},
    {"CL", "\n  .. SQL CLOSE CURSOR is ok.", kMsgCloseFailed},
    {"FH", "\n  .... SQL FETCH CURSOR is ok.", kMsgFetchFailed},
    {"CN", "\n  .. SQL CONNECT is ok.", kMsgConnectionFailed},
    {"SE", "\n  .. SQL SELECT is ok.", kMsgSelectFailed},
};

const vt_row* find_vt(const char* code) {
    for (const vt_row& r : kVtTable)
        if (strcmp(r.code, code) == 0) return &r;
    return nullptr;
}

}  // namespace

int sql_check(const char* vt_code, const struct sqlca& ca, const char* expected_sqlstate,
              int issue) {
    last_sql.sqlstate.set(ca.sqlstate, strnlen(ca.sqlstate, sizeof ca.sqlstate));
    last_sql.sqlcode = ca.sqlcode;
    int ml = ca.sqlerrml;
    if (ml < 0) ml = 0;
    if (ml > static_cast<int>(sizeof ca.sqlerrmc)) ml = sizeof ca.sqlerrmc;
    last_sql.sqlerrml = static_cast<int16_t>(ml);
    last_sql.sqlerrmc.set(ca.sqlerrmc, strnlen(ca.sqlerrmc, static_cast<size_t>(ml)));
    last_sql.sqlerrp.set(ca.sqlerrp, strnlen(ca.sqlerrp, sizeof ca.sqlerrp));
    connection.target_server.cut(8);

    const vt_row* vt = find_vt(vt_code);
    if (vt == nullptr) {
        trace_printf("\n ...... UNKNOWN vt code !!!!!!!!!!!");
        return 4;
    }
    // A signal stops the run at the first reported outcome after it, whatever the statement
    // did (a cancelled one failed with 57014): 709 instead of the statement's message. A
    // CONNECT is left to the statement after it, whose failure its caller does not retell.
    if (issue != 0 && strcmp(vt_code, "CN") != 0 && stop_for_interruption()) {
        last_sql.rc = 11;
        return 4;
    }
    bool ok = strncmp(ca.sqlstate, expected_sqlstate, 5) == 0 ||
              strncmp(ca.sqlstate, "00", 2) == 0 || strncmp(ca.sqlstate, "01", 2) == 0;
    if (ok) {
        trace_printf("%s", vt->success_trace);
        last_sql.rc = 0;
        return 0;
    }
    last_sql.rc = 11;
    if (issue == 0) return 4;
    snapshot_and_write(vt->failure_msg);
    struct sqlca rb;
    zbk_rollback(&rb);
    trace_printf("\n  ROLLBACK was performed.");
    return 4;
}
