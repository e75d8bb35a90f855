// migrate_ref_cols_tbl: the column mappings of one version-1 control server become rows of
// RZV.QMXSNAP_SUBS_COLS in the subscription sets made of their subscriptions. The column list
// is read once and indexed by (copy server, copy owner, copy table, statement number), so each
// work entry walks only its own column rows, in list order.
#include <zbk/zbkapp.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "apply/apply_actions.h"
#include "apply/apply_tables.h"
#include "apply/apply_work.h"
#include "base/run_parms.h"
#include "db/db_helpers.h"
#include "migdb/work_lists.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"
#include "msg/progress.h"

namespace {

// A statement slot ties a prepare to the later calls on it: the read cursor is prepared, opened,
// fetched and closed under 29, the insert is prepared and executed under 30.
constexpr int kSlotColsRead = 29;
constexpr int kSlotColsInsert = 30;

// One row of the version-1 column table.
struct ref_col {
    fixed_text<18> copy_server;  // trimmed
    fixed_text<18> copy_owner;   // trimmed
    fixed_text<18> copy_table;   // trimmed
    int16_t stmt_number = 0;
    fixed_text<1> col_type;
    fixed_text<18> target_name;  // as read
    fixed_text<1> is_key;
    int16_t colno = 0;
    varchar_field<254> expression;
};

// Both arrays belong to this file: read_columns allocates them and release_columns frees them.
// col_order holds indexes into col_list, so the rows themselves are never moved by the sort.
ref_col* col_list = nullptr;
int col_count = 0;
// Positions of col_list ordered by key, and by position within one key.
int* col_order = nullptr;

// Bound unchanged into every inserted row.
char whos_on_first[2] = "S";

// The key of a column row or of a work entry.
struct col_key {
    // The pointers borrow the texts of the row or entry the key was made from, so a key is valid
    // only while that object stays in place and unchanged.
    const char* server;
    const char* owner;
    const char* table;
    int16_t stmt_number;
};

col_key key_of(const ref_col& c) {
    return {c.copy_server.c_str(), c.copy_owner.c_str(), c.copy_table.c_str(), c.stmt_number};
}

// Orders by server, owner, table, then statement number, and returns a strcmp-style sign. The
// int16_t operands are promoted to int, so the subtraction cannot overflow: -32768 - 32767 gives
// -65535.
int compare_keys(const col_key& a, const col_key& b) {
    int d = strcmp(a.server, b.server);
    if (d == 0) d = strcmp(a.owner, b.owner);
    if (d == 0) d = strcmp(a.table, b.table);
    if (d == 0) d = a.stmt_number - b.stmt_number;
    return d;
}

// Resetting the pointers and the count makes a second release harmless, since delete[] of a null
// pointer does nothing.
void release_columns() {
    delete[] col_list;
    delete[] col_order;
    col_list = nullptr;
    col_order = nullptr;
    col_count = 0;
}

template <size_t N>
void trim_in_place(fixed_text<N>& t) {
    t.set(trim(t.c_str()));
}

// Reads the whole column table into col_list.
int read_columns(int count) {
    // Frees the arrays of a previous call before new ones take their place.
    release_columns();
    col_list = new (std::nothrow) ref_col[count];
    col_order = new (std::nothrow) int[count];
    if (col_list == nullptr || col_order == nullptr) {
        // One of the two allocations may have succeeded, so both are released.
        release_columns();
        trace_printf("\n  Out of storage.......!!!!!!!!!");
        return kColumnMappingsFailed;
    }
    // Set only once both arrays exist, so a non-zero count never goes with a null array.
    col_count = count;

    v1_name ref_cols;
    form_v1_name(ref_cols, kRefColsTable);
    prepare_string.text.set(kRefColsSelect);
    prepare_string.text.append(ref_cols);
    prepare_sync();
    if (prepare_traced(kSlotColsRead) != 0) return kColumnMappingsFailed;
    if (open_cursor(kSlotColsRead, nullptr, 0) != 0) return kColumnMappingsFailed;
    // The count taken beforehand bounds the fetches, so the array cannot be overrun if the table
    // has grown since.
    for (int i = 0; i < col_count && last_sql.rc == 0; ++i) {
        ref_col& c = col_list[i];
        zbk_value out[] = {
            char_value(c.copy_server),  char_value(c.copy_owner), char_value(c.copy_table),
            small_value(c.stmt_number), char_value(c.col_type),   char_value(c.target_name),
            char_value(c.is_key),       small_value(c.colno),     text_value(c.expression),
        };
        if (fetch_row(kSlotColsRead, out, std::size(out)) != 0) return kColumnMappingsFailed;
        c.expression.terminate();
        // Keys are compared with strcmp, where a trailing blank would make equal names differ. The
        // target name is no part of the key and stays as read.
        trim_in_place(c.copy_server);
        trim_in_place(c.copy_owner);
        trim_in_place(c.copy_table);
    }
    if (close_cursor(kSlotColsRead) != 0) return kColumnMappingsFailed;
    return 0;
}

// Orders the positions by key; equal keys keep their list order.
void index_columns() {
    for (int i = 0; i < col_count; ++i) col_order[i] = i;
    // std::sort does not keep equal elements in order, so the position breaks ties. If rows 0 and
    // 2 share a key and row 1 has a lower one, the result is 1, 0, 2.
    std::sort(col_order, col_order + col_count, [](int a, int b) {
        int d = compare_keys(key_of(col_list[a]), key_of(col_list[b]));
        return d != 0 ? d < 0 : a < b;
    });
}

// The first position in col_order whose key is not below `k`.
int first_match(const col_key& k) {
    // Binary search, which needs the order made by index_columns. When every key is below k the
    // result is col_count, and the caller's loop then does not run.
    const int* p = std::lower_bound(col_order, col_order + col_count, k,
                                    [](int pos, const col_key& key) {
                                        return compare_keys(key_of(col_list[pos]), key) < 0;
                                    });
    return static_cast<int>(p - col_order);
}

int insert_column(ref_cntl_entry& e, ref_col& c, int16_t& inserted) {
    // The values stand in the order of the parameter markers in kColsInsert, so the two must
    // change together.
    zbk_value in[] = {
        char_value(apply_qual),    char_value(e.final_set_name, &e.final_set_name_ind),
        char_value(whos_on_first), char_value(c.copy_owner),
        char_value(c.copy_table),  char_value(c.col_type),
        char_value(c.target_name), char_value(c.is_key),
        small_value(c.colno),      text_value(c.expression),
    };
    zbk_execute(&sqlca, kSlotColsInsert, in, std::size(in));
    if (sql_check("EX", sqlca, "23505", 1) != 0) return kColumnMappingsFailed;
    // A duplicate key is reported but does not fail the step: the function still returns 0, and
    // the row is left out of the count.
    if (last_sql.sqlstate == "23505") {
        issue_and_write(kMsgRowExists);
    }
    if (last_sql.sqlstate == "00000") ++inserted;
    return 0;
}

}  // namespace

int migrate_ref_cols_tbl() {
    trace_printf("\nMIGRATE_REF_COLS_TBL");
    v1_name ref_cols;
    form_v1_name(ref_cols, kRefColsTable);
    table_name.set(ref_cols);
    snapshot_and_write(kMsgTableBegins);

    // A negative count is a failed look-up; an empty table ends the step successfully before any
    // connection to the V2 control server.
    int count = find_row_count("", "");
    if (count < 0) return kColumnMappingsFailed;
    if (count == 0) return 0;
    // The rows must be in memory and the cursor closed before the connection moves to the V2
    // control server, where the inserts run.
    if (read_columns(count) != 0) return kColumnMappingsFailed;
    index_columns();

    if (connect_if_needed(run_parms.cntl_srvr.c_str(), "V2 control server") != 0)
        return kColumnMappingsFailed;
    prepare_set(kColsInsert);
    if (prepare_traced(kSlotColsInsert) != 0) return kColumnMappingsFailed;

    int16_t inserted = 0;
    progress_list progress("subscriptions", ref_cntl_count);
    for (int i = 0; i < ref_cntl_count && last_sql.rc == 0; ++i) {
        progress.step(i);
        ref_cntl_entry& e = ref_cntl_list[i];
        if (!entry_of_v1_server(e) || entry_skipped(e)) continue;
        col_key k = {e.copy_server.c_str(), e.copy_owner.c_str(), e.copy_table.c_str(),
                     e.stmt_number};
        for (int p = first_match(k); p < col_count && last_sql.rc == 0; ++p) {
            ref_col& c = col_list[col_order[p]];
            // Equal keys lie side by side in col_order, so the first different key ends the
            // entry's run. With sorted keys A, B, B, C and k = B, positions 1 and 2 are inserted
            // and position 3 stops the loop.
            if (compare_keys(key_of(c), k) != 0) break;
            if (insert_column(e, c, inserted) != 0) return kColumnMappingsFailed;
        }
    }
    trace_printf("\n  %d rows were inserted into %s.", inserted, "RZV.QMXSNAP_SUBS_COLS");
    table_name.set(ref_cols);
    snapshot_and_write(kMsgTableEnded);
    return 0;
}
