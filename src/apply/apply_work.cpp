// The shared pieces of the subscription steps: the version-1 control server being migrated,
// the skip rules and source of a work entry, server-name lists and the routing list, connecting
// when needed.
#include "apply/apply_work.h"

#include <new>

#include "apply/apply_actions.h"
#include "base/run_parms.h"
#include "db/db_helpers.h"
#include "db/db_session.h"
#include "db/sql_ident.h"
#include "msg/msg_writer.h"

// Decides which work entries the apply steps pass over and where an entry's source is, and
// connects to servers to read lists of server names. Reading a routing list runs in a fixed order:
// connect, count the rows, size the list, build the query in prepare_string, then fetch. The
// database helpers share state with their callers, so table_name, prepare_string and the target
// server must be set before the call that uses them.
fixed_text<18> v1_control_server;

namespace {

// What both skip rules pass over: COPY_STRUCTURE 32, an omitted entry, BEFORE_OR_AFTER "R" or
// "X".
bool skipped_by_both(const ref_cntl_entry& e) {
    if (e.copy_structure == 32) return true;
    if (entry_omitted(e)) return true;
    // A negative indicator means NULL, and the text is then not looked at: an entry with a null
    // BEFORE_OR_AFTER is not skipped on this ground.
    return e.before_or_after_ind >= 0 && (e.before_or_after == "R" || e.before_or_after == "X");
}

}  // namespace

bool entry_skipped(const ref_cntl_entry& e) {
    return skipped_by_both(e) || (e.action_on_sqlstmt_ind >= 0 && e.action_on_sqlstmt == "R");
}

bool entry_skipped_in_fallback(const ref_cntl_entry& e) {
    return skipped_by_both(e) || entry_is_statement(e);
}

entry_source source_of(const ref_cntl_entry& e) {
    // The owner's indicator alone picks the source; a null SOURCE_TABLE is passed on with its
    // indicator. The returned pointers lead into e, so they hold only as long as e does.
    if (e.source_owner_ind >= 0)
        return {e.source_owner.c_str(), e.source_table.c_str(), e.source_view_qual,
                e.source_owner_ind,     e.source_table_ind,     e.source_view_qual_ind};
    return {e.base_owner.c_str(), e.base_table.c_str(), 0, 0, 0, 0};
}

int server_list_alloc(server_list& list, int count) {
    // Releasing and zeroing first leaves an empty list if the allocation fails, which nothrow lets
    // the code report as 4. A count of 0 still gets one element, so a null pointer can only mean
    // no storage.
    delete[] list.names;
    list.count = 0;
    list.names = new (std::nothrow) fixed_text<18>[count > 0 ? count : 1];
    if (list.names == nullptr) return 4;
    list.count = count;
    return 0;
}

int read_server_names(int slot, server_list& list, const zbk_value* in, int n_in) {
    if (prepare_traced(slot) != 0) return 4;
    if (open_cursor(slot, in, n_in) != 0) return 4;
    for (int i = 0; i < list.count && last_sql.rc == 0; ++i) {
        fixed_text<18> name;
        zbk_value out = char_value(name);
        if (fetch_row(slot, &out, 1) != 0) return 4;
        list.names[i].set(trim(name.c_str()));
    }
    if (close_cursor(slot) != 0) return 4;
    return 0;
}

int read_routing_list(const char* table, int slot, server_list& list, void (*when_empty)(),
                      const char* out_of_storage) {
    if (connect_if_needed(run_parms.routing_srvr.c_str(), "routing server") != 0) return -1;
    table_name.set(table);
    int count = find_row_count("", "");
    if (count < 0 || object_exists == 0) {
        trace_printf("\n The routing table could not be successfully accessed. One possible "
                     "cause is that you provided the wrong routing server name as input.");
        return -1;
    }
    if (count == 0) {
        when_empty();
        return -1;
    }
    if (server_list_alloc(list, count) != 0) {
        trace_printf("%s", out_of_storage);
        return -1;
    }
    prepare_string.text.set(" SELECT DISTINCT CNTL_SERVER FROM ");
    prepare_string.text.append(table);
    // The text was edited in place, so prepare_sync has to run before read_server_names prepares
    // it.
    prepare_sync();
    if (read_server_names(slot, list, nullptr, 0) != 0) return -1;
    return 0;
}

int refuse_no_final_set(const ref_cntl_entry& e) {
    trace_printf("\nThe final set name is not assigned for copy table %s", e.copy_table.c_str());
    table_name.clear();
    append_owner_table(table_name.s, sizeof table_name.s, e.copy_owner.c_str(),
                       e.copy_table.c_str());
    snapshot_and_write(kMsgNoFinalSetName);
    return kSubscriptionsFailed;
}

int connect_if_needed(const char* server, const char* role) {
    if (connection.current_server == server) return 0;
    // connect_server_1 is given only the role; the server's name reaches it through
    // connection.target_server.
    connection.target_server.set(server);
    return connect_server_1(role);
}
