// find_row_count: COUNT(*) of table_name, where a missing table counts as an answer.
#include <zbk/zbkapp.h>

#include "db/db_helpers.h"
#include "db/sql_ident.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"

int find_row_count(const char* suffix, const char* value) {
    object_exists = 1;
    last_sql.sqlstate.clear();
    msg_snapshot();
    trace_printf("\nFIND_ROW_COUNT");

    prepare_string.text.set(" SELECT COUNT(*) FROM ");
    append_object_name(prepare_string.text, table_name.c_str());
    if (suffix[0] != '\0') prepare_string.text.append(suffix);
    prepare_sync();
    trace_printf("\n  prepare_string is %s.", prepare_string.text.c_str());

    zbk_prepare(&sqlca, kSlotRowCount, prepare_string.text.c_str(), prepare_string.length);
    // Both calls judge the same prepare. The first is silent and passes success or "42704"; only
    // when it fails does the second try "52004" and report any other state.
    if (sql_check("PE", sqlca, "42704", 0) != 0 && sql_check("PE", sqlca, "52004", 1) != 0)
        return kValuePrepareFailed;
    if (last_sql.sqlstate == "42704" || last_sql.sqlstate == "52004") {
        // object_exists is what tells two zero results apart: an empty table returns 0 with
        // object_exists 1, a missing one 0 with object_exists 0.
        object_exists = 0;
        issue_and_write(kMsgTableMissing);
        return 0;
    }

    fixed_text<18> param;
    param.set(value);
    zbk_value in = char_value(param);
    // An empty `value` binds nothing, so `suffix` must then hold no marker; ("", "") counts the
    // whole table.
    if (open_cursor(kSlotRowCount, param.empty() ? nullptr : &in, param.empty() ? 0 : 1) != 0)
        return kValueOpenFailed;
    int16_t count = 0;
    zbk_value out = small_value(count);
    if (fetch_row(kSlotRowCount, &out, 1) != 0) return kValueFetchFailed;
    if (close_cursor(kSlotRowCount) != 0) return kValueCloseFailed;
    trace_printf("\n  Row count for table %s is %d.", table_name.c_str(), count);
    return count;
}
