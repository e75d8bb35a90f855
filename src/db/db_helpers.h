// The statement and catalog helpers: DDL and DML by EXECUTE IMMEDIATE, drops, existence and
// type look-ups, row counts, single values, the cursor steps, an opened cursor, and
// create-and-copy. Every step is judged by sql_check; only drop_table and drop_view commit.
#pragma once

#include <cstdint>

#include "db/db_session.h"
#include "db/host_values.h"

// Statement slots of the helpers (slot 2 is kSlotCatalog).
constexpr int kSlotRowCount = 4;
constexpr int kSlotValue = 5;
constexpr int kSlotCursor = 36;

extern fixed_text<kTableNameWidth>
    table_name;                    // the table or view being worked on; a message field
extern int16_t object_exists;      // set by check_object and find_row_count
extern fixed_text<1> object_type;  // type letter found by find_object_type
extern fixed_text<kStmtRoom> stmt_buffer;

// 0 done or the object exists already (message 743); 8 failed.
int manage_ddl(const char* text);
// 0 done, duplicate row (message 744) or no row; 8 failed.
int manage_dml(const char* text);
// 0 dropped and committed; 4 failed.
int drop_table(const char* name);
int drop_view(const char* name);
// Existence test of table_name; sets object_exists (724 / 725 for a table / view).
void check_object();
// The catalog look-up of check_object and catalog_type: 0 (found, object_type set), or one of:
constexpr int kObjectNotInCatalog = 4;
constexpr int kCatalogLookupFailed = -4;  // a statement of the look-up failed
int find_object_type(const char* name);

// How catalog_type asks.
enum class catalog_ask : short {
    quiet,  // the catalog view alone: no message; table_name and object_exists stay as they are
    told,   // check_object on `name`, made table_name: its trace, 724 / 725, object_exists
};
// What the connected server holds under `name`: its type letter ('T' a table, 'V' a view, '?'
// an object whose type the catalog does not tell), 0 when there is no such object, -1 when a
// statement of the test failed (reported and rolled back: the object is not known missing).
int catalog_type(const char* name, catalog_ask ask = catalog_ask::quiet);
// The failures of find_row_count and fetch_value, which return a count or a value otherwise:
// negative, and told apart by the step that failed.
constexpr int kValuePrepareFailed = -4;
constexpr int kValueOpenFailed = -8;
constexpr int kValueFetchFailed = -12;
constexpr int kValueCloseFailed = -16;
// COUNT(*) of table_name with `suffix` appended and `value` for its marker (empty: none).
// The count; 0 with object_exists 0 (message 726) when the table is missing; a failure code
// above when a step failed.
int find_row_count(const char* suffix, const char* value);
// One SMALLINT from a query with up to two CHAR(18) parameter values (empty = not used).
// The value, or a failure code above by failing step.
int fetch_value(const char* text, const char* value1, const char* value2);
// Executes the statement prepared in `slot` with its input values, accepting a duplicate row
// (message 744) or no row as manage_dml does: 0, or 8.
int execute_dml(int slot, const zbk_value* in, int n_in);
// Traces prepare_string ("\n  prepare_string is %s.") and prepares it into `slot`, checked
// and reported: 0, or 4.
int prepare_traced(int slot);
// The same for `text`, first copied into prepare_string.
int prepare_text(int slot, const char* text);
// The cursor steps of the query prepared in `slot`, each checked and reported: 0, or 4.
// fetch_row takes a missing row as a failure; fetch_row_or_end accepts it (last_sql.sqlstate
// "02000").
int open_cursor(int slot, const zbk_value* in, int n_in);
int fetch_row(int slot, const zbk_value* out, int n_out);
int fetch_row_or_end(int slot, const zbk_value* out, int n_out);
int close_cursor(int slot);
// OPEN with `in`, one FETCH into `out` and CLOSE of the query prepared in `slot`: 0, or 4 when
// a step failed. Without `found` a missing row is a failure; with it, a missing row is an
// answer and `*found` tells whether a row came.
int fetch_one_row(int slot, const zbk_value* in, int n_in, const zbk_value* out, int n_out,
                  bool* found = nullptr);
// Prepares prepare_string into slot 36 and opens its cursor: 0, or 4.
int prepare_open();
// Creates new_table (columns, then extra_ddl) unless it exists, and copies every row of
// from_table into it. 0, or 4.
int create_n_copy_tbl(const char* from_table, const char* new_table, const char* columns,
                      const char* extra_ddl);
