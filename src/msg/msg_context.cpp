// msg_snapshot: copies the message sources of every subsystem into the message context.
#include "msg/msg_context.h"

#include "db/db_helpers.h"
#include "run/command_line.h"
#include "run/dispatch.h"
#include "run/run_file_io.h"
#include "run/run_files.h"

msg_context_t msg_context;
fixed_text<8> alias_server;
fixed_text<kTableNameWidth> backup_table_name;
fixed_text<kTableNameWidth> other_object_name;

void msg_snapshot() {
    msg_context_t& c = msg_context;
    c.sqlstate.set(last_sql.sqlstate);
    c.sqlcode = last_sql.sqlcode;
    c.sqlerrml = last_sql.sqlerrml;
    // The tokens of SQLERRMC, cut to the length the statement reported.
    int ml = last_sql.sqlerrml < 0 ? 0 : last_sql.sqlerrml;
    c.sqlerrmc.set(last_sql.sqlerrmc.c_str(), static_cast<size_t>(ml) < last_sql.sqlerrmc.size()
                                                  ? static_cast<size_t>(ml)
                                                  : last_sql.sqlerrmc.size());
    c.sqlerrp.set(last_sql.sqlerrp);
    c.table.set(table_name);
    c.server.set(connection.target_server);
    c.migdb.set(run_parms.migdb_name);
    c.alias_server.set(alias_server);
    c.command.set(run_parms.command);
    c.run_file_base.set(run_file_base);
    c.subscriber.set(run_parms.subscriber);
    c.server_role.set(connection.server_role);
    c.section_server.set(section_server);
    c.version.set(run_parms.version_text);
    c.parameter.set(parm_text);
    c.file.set(file_name);
    c.backup_table.set(backup_table_name);
    c.other_object.set(other_object_name);
    c.reason.set(file_reason);
}
