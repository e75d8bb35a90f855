// create_n_copy_tbl: creates a table (and one more DDL statement) unless it exists, then copies
// every row of the source table into it. Nothing is committed.
#include "db/db_helpers.h"
#include "db/sql_ident.h"
#include "msg/msg_writer.h"

int create_n_copy_tbl(const char* from_table, const char* new_table, const char* columns,
                      const char* extra_ddl) {
    static fixed_text<kStmtRoom> work;
    trace_printf("\nCREATE_N_COPY_TBL");
    int type = catalog_type(new_table, catalog_ask::told);
    // A lookup that failed has been reported and rolled back: copying on would report a
    // success over work that is gone.
    if (type < 0) return 4;
    if (type == 0) {
        work.set(" CREATE TABLE ");
        append_object_name(work, new_table);
        work.append(columns);
        if (manage_ddl(work.c_str()) != 0) return 4;
        if (extra_ddl[0] != '\0' && manage_ddl(extra_ddl) != 0) return 4;
    }
    work.set(" INSERT INTO ");
    append_object_name(work, new_table);
    work.append(" SELECT * FROM ");
    append_object_name(work, from_table);
    if (manage_dml(work.c_str()) != 0) return 4;
    return 0;
}
