// cleanup_data_srvr_tbls: CLEANUP at the data server. For every registration the view that
// MIGRATE put under the version-1 pruning-control name and the backup of that table are
// dropped, then the compatibility view RZV.QMXSNAP_CD_CNTL, the kept version-1 rows
// RZV.QMXSNAP_CD_CNTL1 and RZV.QMXSNAP_AUTH. Every drop commits at once.
#include "capture/capture_ddl.h"
#include "capture/capture_tables.h"
#include "capture/data_server_state.h"
#include "capture/prune_names.h"
#include "cleanup/cleanup_actions.h"
#include "db/db_helpers.h"
#include "db/db_session.h"
#include "migdb/work_lists.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"
#include "msg/progress.h"

namespace {

constexpr int kFailed = kDataServerCleanupFailed;
constexpr const char* kCdCntlView = "RZV.QMXSNAP_CD_CNTL";
// The version-1 tables that go after the registrations, in this order.
constexpr const char* kKeptTables[] = {"RZV.QMXSNAP_CD_CNTL1", "RZV.QMXSNAP_AUTH"};

// Drops table_name when check_object finds it: 0, or 4 when the test or the drop failed.
int drop_table_if_there() {
    int type = catalog_type(table_name.c_str(), catalog_ask::told);
    if (type < 0) return 4;
    if (type == 0) return 0;
    return drop_table(table_name.c_str());
}

// The pruning-control view and the backup of one registration. A name that is still a table
// belongs to a registration MIGRATE did not convert (an omitted one): it is the version-1
// table itself and stays (check_object's 724 says so). Its backup is still looked for and
// dropped only when it exists. 0, or 4 when a drop failed.
int cleanup_entry(const cd_cntl_entry& e) {
    prune_names n;
    form_prune_names(e, n);
    table_name.set(n.plain);
    snapshot_and_write(kMsgV1PruneObjectBegins);
    int type = catalog_type(table_name.c_str(), catalog_ask::told);
    if (type < 0) return 4;
    if (type > 0 && type != 'T' && drop_view(table_name.c_str()) != 0) return 4;
    snapshot_and_write(kMsgV1PruneObjectEnded);

    form_unquoted_backup(n, table_name);
    snapshot_and_write(kMsgTableBegins);
    if (drop_table_if_there() != 0) return 4;
    snapshot_and_write(kMsgTableEnded);
    return 0;
}

// Whether anything of the version-1 side is left to drop once the compatibility view is gone:
// 1 something is, 0 nothing (an earlier CLEANUP completed), -1 a look-up failed.
int anything_left(const prune_objects& objects) {
    if (objects.any_view || objects.any_backup) return 1;
    for (const char* name : kKeptTables) {
        int type = catalog_type(name);
        if (type != 0) return type < 0 ? -1 : 1;
    }
    return 0;
}

}  // namespace

int cleanup_data_srvr_tbls() {
    if (connect_data_server() != 0) return 4;
    trace_printf("\nCLEANUP_DATA_SRVR_TBLS");

    int view = catalog_type(kCdCntlView, catalog_ask::told);
    if (view < 0) return kFailed;
    bool view_there = view != 0;

    // A registration whose version-1 table MIGRATE has not converted still needs the kept
    // version-1 rows: dropping them now would leave a migration nobody can finish.
    prune_objects objects;
    if (scan_prune_objects(objects) != 0) return kFailed;
    if (objects.any_unconverted) {
        snapshot_and_write(kMsgMigrateNotCompleted);
        return kFailed;
    }
    if (!view_there) {
        // The view goes after every registration's objects: an earlier CLEANUP got that far.
        int left = anything_left(objects);
        if (left < 0) return kFailed;
        if (left == 0) {
            say_side_completed();
            return 0;
        }
    }

    {
        progress_list progress("registrations", cd_cntl_count);
        for (int i = 0; i < cd_cntl_count && last_sql.rc == 0; ++i) {
            progress.step(i);
            if (cleanup_entry(cd_cntl_list[i]) != 0) return kFailed;
        }
    }

    // The compatibility view was found above: it is dropped without a second look, and a
    // table under its name (MIGRATE never ran) makes the drop fail.
    if (view_there) {
        table_name.set(kCdCntlView);
        snapshot_and_write(kMsgV1PruneObjectBegins);
        if (drop_view(table_name.c_str()) != 0) return kFailed;
        snapshot_and_write(kMsgV1PruneObjectEnded);
    }

    for (const char* name : kKeptTables) {
        table_name.set(name);
        snapshot_and_write(kMsgTableBegins);
        if (drop_table_if_there() != 0) return kFailed;
        snapshot_and_write(kMsgTableEnded);
    }
    trace_printf("\n  cleanup_data_srvr_tbls ends.\n");
    return 0;
}
