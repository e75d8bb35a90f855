// migration_init: resets the session, makes the first database contact and reads the
// password from <USERID>.PWD in the current directory. The password is never written anywhere.
#include <cstdio>

#include "db/db_helpers.h"
#include "db/db_session.h"
#include "msg/msg_writer.h"
#include "run/password_file.h"
#include "run/startup.h"

int migration_init() {
    trace_printf("\nCurrent RZVMIG maintenance level:  %s.\n", kMaintenanceLevel);
    trace_printf("\nMIGRATION_INIT");
    connection.local_srvr.clear();
    connection.current_server.clear();
    table_name.clear();
    last_sql.sqlstate.clear();
    connection.target_server.clear();
    last_sql.rc = 0;
    trim_reset();

    if (imp_connect() != 0) return kFirstContactFailed;

    connection.connect_userid.set(trim(connection.userid.c_str()));
    fixed_text<89> pwd_file;
    pwd_file.assign(connection.connect_userid, ".PWD");
    connection.pwd_found = 0;

    FILE* f = open_password_file(pwd_file.c_str());
    if (f == nullptr) return 4;
    if (!read_password(f, connection.password)) {
        connection.password.clear();
        trace_printf("  Did not find a password (password file: %s).", pwd_file.c_str());
        return 4;
    }
    connection.pwd_found = 1;
    trace_printf("  A password was found (password file: %s).", pwd_file.c_str());
    return 0;
}
