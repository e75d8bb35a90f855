// get_global_cd_cntl_data: the registration work list of the data server, from
// RZV.GLOBAL_CD_CNTL rows of the run's version.
#include <zbk/zbkapp.h>

#include <new>

#include "db/db_helpers.h"
#include "db/db_session.h"
#include "migdb/migdb.h"
#include "migdb/work_lists.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "run/msg_writer.h"
#include "run/run_parms.h"

cd_cntl_entry* cd_cntl_list = nullptr;
int cd_cntl_count = 0;

namespace {

constexpr int kSlotCdCntl = 37;

void rollback_traced() {
    struct sqlca rb;
    zbk_rollback(&rb);
    trace_printf("\n  ROLLBACK...");
}

int fetch_entry(cd_cntl_entry& e) {
    zbk_value out[9] = {
        {ZBK_CHAR, sizeof e.base_owner.s, e.base_owner.s, nullptr},
        {ZBK_CHAR, sizeof e.base_table.s, e.base_table.s, nullptr},
        {ZBK_CHAR, sizeof e.prune_cntl_owner.s, e.prune_cntl_owner.s, nullptr},
        {ZBK_CHAR, sizeof e.prune_cntl_table.s, e.prune_cntl_table.s, nullptr},
        {ZBK_CHAR, sizeof e.source_owner.s, e.source_owner.s, &e.source_owner_ind},
        {ZBK_CHAR, sizeof e.source_table.s, e.source_table.s, &e.source_table_ind},
        {ZBK_SMALLINT, sizeof e.source_view_qual, &e.source_view_qual, &e.source_view_qual_ind},
        {ZBK_SMALLINT, sizeof e.new_base_structure, &e.new_base_structure,
         &e.new_base_structure_ind},
        {ZBK_CHAR, sizeof e.omit.s, e.omit.s, &e.omit_ind},
    };
    zbk_fetch(&sqlca, kSlotCdCntl, out, 9);
    return sql_check("FH", sqlca, "00000", 1);
}

}  // namespace

int get_global_cd_cntl_data() {
    trace_printf("\nGET_GLOBAL_CD_CNTL_DATA");
    if (connect_migdb() != 0) return kRegistrationListFailed;

    fixed_text<200> count_text;
    count_text.set(" SELECT COUNT(*) FROM RZV.GLOBAL_CD_CNTL WHERE VERSION = ");
    count_text.append(version_no_text);
    count_text.append(" AND DATA_ALIAS = ? ");
    int count = fetch_value(count_text.c_str(), run_parms.data_srvr.c_str(), "");
    if (count < 0) return kRegistrationListFailed;
    if (count == 0) {
        server_role.set("data server");
        target_server.set(run_parms.data_srvr);
        snapshot_and_write(kMsgNoRegistrations);
        rollback_traced();
        return kRegistrationListFailed;
    }

    cd_cntl_list = new (std::nothrow) cd_cntl_entry[count];
    if (cd_cntl_list == nullptr) {
        trace_printf("\n  Out of storage......!!!!!!!!");
        rollback_traced();
        return kRegistrationListFailed;
    }
    cd_cntl_count = count;

    prepare_set("SELECT  BASE_OWNER, BASE_TABLE, PRUNE_CNTL_OWNER, PRUNE_CNTL_TABLE, SOURCE_OWNER, "
                "SOURCE_TABLE, SOURCE_VIEW_QUAL, NEW_BASE_STRUCTURE, OMIT  FROM "
                "RZV.GLOBAL_CD_CNTL  WHERE VERSION = ? AND DATA_ALIAS = ? ");
    if (prepare_traced(kSlotCdCntl) != 0) return kRegistrationListFailed;
    int16_t version = run_parms.version_no;
    zbk_value in[2] = {{ZBK_SMALLINT, sizeof version, &version, nullptr},
                       {ZBK_CHAR, sizeof run_parms.data_srvr.s, run_parms.data_srvr.s, nullptr}};
    zbk_open(&sqlca, kSlotCdCntl, in, 2);
    if (sql_check("OP", sqlca, "00000", 1) != 0) return kRegistrationListFailed;

    for (int i = 0; i < cd_cntl_count && sql_rc == 0; ++i)
        if (fetch_entry(cd_cntl_list[i]) != 0) return kRegistrationListFailed;

    zbk_close(&sqlca, kSlotCdCntl);
    if (sql_check("CL", sqlca, "00000", 1) != 0) return kRegistrationListFailed;
    return 0;
}
