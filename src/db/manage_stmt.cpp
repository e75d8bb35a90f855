// manage_ddl and manage_dml: one statement by EXECUTE IMMEDIATE, with the states that count as
// done (object already there; duplicate row or no row).
#include "db/db_helpers.h"
#include "msg/issue_msg.h"
#include "msg/msg_writer.h"

fixed_text<kTableNameWidth> table_name;
int16_t object_exists = 0;
fixed_text<1> object_type;
fixed_text<kStmtRoom> stmt_buffer;

namespace {

void execute_immediate(const char* text) {
    prepare_set(text);
    trace_printf("\n  prepare_string is %s.", prepare_string.text.c_str());
    zbk_execute_immediate(&sqlca, prepare_string.text.c_str(), prepare_string.length);
}

// Checks with `first` accepted silently, then with `second` accepted and reporting.
int check_either(const char* first, const char* second) {
    if (sql_check("EI", sqlca, first, 0) == 0) return 0;
    return sql_check("EI", sqlca, second, 1);
}

}  // namespace

int manage_ddl(const char* text) {
    trace_printf("\nMANAGE_DDL: \n  %s.", text);
    execute_immediate(text);
    if (check_either("42711", "52011") != 0) return 8;
    if (last_sql.sqlstate == "42711" || last_sql.sqlstate == "52011")
        issue_and_write(kMsgObjectExists);
    return 0;
}

int manage_dml(const char* text) {
    trace_printf("\nMANAGE_DML: \n  %s.", text);
    execute_immediate(text);
    if (check_either("23505", "02000") != 0) return 8;
    if (last_sql.sqlstate == "23505") issue_and_write(kMsgRowExists);
    if (last_sql.sqlstate == "02000") trace_printf("  But Row not found.");
    return 0;
}
