// execute_dml: a prepared searched UPDATE or DELETE judged the way manage_dml judges its
// statements (a duplicate row or no row counts as done).
#include <zbk/zbkapp.h>

#include "db/db_helpers.h"
#include "msg/issue_msg.h"
#include "msg/msg_writer.h"

int execute_dml(int slot, const zbk_value* in, int n_in) {
    zbk_execute(&sqlca, slot, in, n_in);
    if (sql_check("EX", sqlca, "23505", 0) != 0 && sql_check("EX", sqlca, "02000", 1) != 0)
        return 8;
    if (last_sql.sqlstate == "23505") {
        issue_and_write(kMsgRowExists);
    }
    if (last_sql.sqlstate == "02000") trace_printf("  But Row not found.");
    return 0;
}
