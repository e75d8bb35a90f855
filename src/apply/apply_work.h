// What the subscription steps share beside the tables: the version-1 control server being
// migrated, the work-entry rules (the two skip rules, the source of an entry), the server-name
// lists, their reading and the control-server list of a routing table, and the connect-when-needed
// pattern.
#pragma once

#include <cstdint>

#include <zbk/zbkapp.h>

#include "base/fixed_text.h"
#include "migdb/work_lists.h"

// The version-1 control server being migrated.
extern fixed_text<18> v1_control_server;

// Work-entry rules of the subscription steps.
inline bool entry_is_statement(const ref_cntl_entry& e) { return e.runmode == "EI"; }
inline bool entry_omitted(const ref_cntl_entry& e) { return e.omit_ind >= 0; }
inline bool entry_of_v1_server(const ref_cntl_entry& e) {
    return e.cntl_server == v1_control_server;
}
// Passed over by the set, member, statement and column migration.
bool entry_skipped(const ref_cntl_entry& e);
// Passed over by the status read and the status write-back of FALLBACK (ACTION_ON_SQLSTMT
// plays no part there, and statement entries are passed over).
bool entry_skipped_in_fallback(const ref_cntl_entry& e);

// The source of an entry: SOURCE_OWNER/SOURCE_TABLE/SOURCE_VIEW_QUAL when SOURCE_OWNER is not
// NULL, else BASE_OWNER/BASE_TABLE and view qualifier 0 (each with its null indicator).
struct entry_source {
    const char* owner;
    const char* table;
    int16_t view_qual;
    int16_t owner_ind;
    int16_t table_ind;
    int16_t view_qual_ind;
};
entry_source source_of(const ref_cntl_entry& e);

// A list of server names, sized once by a count; the previous contents are released.
struct server_list {
    fixed_text<18>* names = nullptr;
    int count = 0;
};
// 0, or 4 when out of storage.
int server_list_alloc(server_list& list, int count);
// Fills `list` (sized already) from the query in prepare_string, prepared into `slot` and
// opened with the `n_in` values of `in`: one fetch per entry, each name trimmed. Every step is
// checked expecting "00000", reporting: 0, or 4.
int read_server_names(int slot, server_list& list, const zbk_value* in, int n_in);

// Fills `list` with the distinct CNTL_SERVER values of `table` at the routing server (which it
// connects to when needed), read through `slot`. A missing or unreadable table gets the
// routing-table trace line; an empty one gets `when_empty`; no room, the trace line
// `out_of_storage`. 0, or -1 with the failure reported.
int read_routing_list(const char* table, int slot, server_list& list, void (*when_empty)(),
                      const char* out_of_storage);

// An entry the subscription steps must write but whose FINAL_SET_NAME is NULL: the trace line,
// then message 723 naming its copy table. Returns kSubscriptionsFailed.
int refuse_no_final_set(const ref_cntl_entry& e);

// Connects to `server` in `role` unless it is the current server: 0, or 2.
int connect_if_needed(const char* server, const char* role);
