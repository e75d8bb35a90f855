// The shared pieces of the subscription steps: the version-1 control server being migrated,
// the skip rule and source of a work entry, server-name lists and connecting when needed.
#include "apply/apply_work.h"

#include <new>

#include "db/db_session.h"

fixed_text<18> v1_control_server;

bool entry_skipped(const ref_cntl_entry& e) {
    if (e.copy_structure == 32) return true;
    if (entry_omitted(e)) return true;
    if (e.before_or_after_ind >= 0 && (e.before_or_after == "R" || e.before_or_after == "X"))
        return true;
    return e.action_on_sqlstmt_ind >= 0 && e.action_on_sqlstmt == "R";
}

entry_source source_of(const ref_cntl_entry& e) {
    if (e.source_owner_ind >= 0)
        return {e.source_owner.c_str(), e.source_table.c_str(), e.source_view_qual,
                e.source_owner_ind,     e.source_table_ind,     e.source_view_qual_ind};
    return {e.base_owner.c_str(), e.base_table.c_str(), 0, 0, 0, 0};
}

int server_list_alloc(server_list& list, int count) {
    delete[] list.names;
    list.count = 0;
    list.names = new (std::nothrow) fixed_text<18>[count > 0 ? count : 1];
    if (list.names == nullptr) return 4;
    list.count = count;
    return 0;
}

int connect_if_needed(const char* server, const char* role) {
    if (current_server == server) return 0;
    target_server.set(server);
    return connect_server_1(role);
}
