// The catalog scan of the version-1 pruning-control objects, and FALLBACK's shared facts.
#include "capture/data_server_state.h"

#include "capture/capture_tables.h"
#include "capture/prune_names.h"
#include "db/db_helpers.h"
#include "db/db_session.h"
#include "migdb/work_lists.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"

bool fallback_already_done = false;
bool fallback_pruncntl_gone = false;

int scan_prune_objects(prune_objects& out) {
    out = prune_objects{};
    for (int i = 0; i < cd_cntl_count; ++i) {
        const cd_cntl_entry& e = cd_cntl_list[i];
        prune_names n;
        form_prune_names(e, n);
        // catalog_type gives a negative value on failure, 0 when no object has the name, otherwise
        // a type letter. After a return of 4 `out` is only partly filled, so callers test the code
        // first.
        int name = catalog_type(n.plain.c_str());
        if (name < 0) return 4;
        int backup = catalog_type(n.backup.c_str());
        if (backup < 0) return 4;
        out.any_view |= name == 'V';
        out.any_backup |= backup != 0;
        // Omitted entries count for the view and the backup but not here. Name 'T' with backup 0
        // sets only this flag.
        out.any_unconverted |= !entry_omitted(e) && name == 'T' && backup == 0;
    }
    return 0;
}

void say_side_completed() {
    connection.server_role.set("data server");
    snapshot_and_write(kMsgSideCompletedEarlier);
}
