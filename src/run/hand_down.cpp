// hand_down_msg_sources: the run tells the message layer, once, where the values that messages
// show but the layers above it own are kept.
#include "db/db_helpers.h"
#include "db/db_session.h"
#include "msg/msg_context.h"
#include "run/command_line.h"
#include "run/dispatch.h"
#include "run/run_files.h"
#include "run/startup.h"

void hand_down_msg_sources() {
    msg_sources_t& s = msg_sources;
    s.sqlstate = &last_sql.sqlstate;
    s.sqlcode = &last_sql.sqlcode;
    s.sqlerrml = &last_sql.sqlerrml;
    s.sqlerrmc = &last_sql.sqlerrmc;
    s.sqlerrp = &last_sql.sqlerrp;
    s.table = &table_name;
    s.server = &connection.target_server;
    s.server_role = &connection.server_role;
    s.run_file_base = &run_file_base;
    s.section_server = &section_server;
    s.parameter = &parm_text;
    s.data_server_status = &side_outcomes[SIDE_DATA_SERVER].status;
    s.subscriber_status = &side_outcomes[SIDE_SUBSCRIBER].status;
}
