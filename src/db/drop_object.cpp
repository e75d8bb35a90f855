// drop_table and drop_view: DROP through manage_ddl, then COMMIT.
#include "db/db_helpers.h"
#include "db/sql_ident.h"
#include "msg/msg_writer.h"

namespace {

// `words` brings its own trailing blank, as the name is appended directly. The commit follows only
// a successful DDL and also makes permanent whatever other work is open on the connection.
int drop_object(const char* label, const char* words, const char* name) {
    trace_printf("%s", label);
    stmt_buffer.set(words);
    append_object_name(stmt_buffer, name);
    if (manage_ddl(stmt_buffer.c_str()) != 0) return 4;
    zbk_commit(&sqlca);
    if (sql_check("CM", sqlca, "00000", 1) != 0) return 4;
    return 0;
}

}  // namespace

int drop_table(const char* name) { return drop_object("\nDROP_TABLE", " DROP TABLE ", name); }

int drop_view(const char* name) { return drop_object("\nDROP_VIEW", " DROP VIEW ", name); }
