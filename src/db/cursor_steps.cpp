// The cursor steps: OPEN, FETCH and CLOSE of a prepared query, each judged by sql_check and
// reported, and the three together for a query that yields one row.
#include <zbk/zbkapp.h>

#include "db/db_helpers.h"

int open_cursor(int slot, const zbk_value* in, int n_in) {
    zbk_open(&sqlca, slot, in, n_in);
    return sql_check("OP", sqlca, "00000", 1);
}

int fetch_row(int slot, const zbk_value* out, int n_out) {
    zbk_fetch(&sqlca, slot, out, n_out);
    return sql_check("FH", sqlca, "00000", 1);
}

int fetch_row_or_end(int slot, const zbk_value* out, int n_out) {
    zbk_fetch(&sqlca, slot, out, n_out);
    return sql_check("FH", sqlca, "02000", 1);
}

int close_cursor(int slot) {
    zbk_close(&sqlca, slot);
    return sql_check("CL", sqlca, "00000", 1);
}

int fetch_one_row(int slot, const zbk_value* in, int n_in, const zbk_value* out, int n_out,
                  bool* found) {
    if (open_cursor(slot, in, n_in) != 0) return 4;
    if (found == nullptr) {
        if (fetch_row(slot, out, n_out) != 0) return 4;
    } else {
        if (fetch_row_or_end(slot, out, n_out) != 0) return 4;
        *found = !(last_sql.sqlstate == "02000");
    }
    return close_cursor(slot);
}
