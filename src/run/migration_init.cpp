// migration_init: resets the session, makes the first database contact and reads the
// password from <USERID>.PWD in the current directory. The password is never written anywhere.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "db/db_helpers.h"
#include "db/db_session.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "run/msg_writer.h"
#include "run/run_files.h"
#include "run/startup.h"

namespace {

constexpr int kPasswordReads = 18;

// The file's first word, at most 17 characters, directly at its start. Returns false when
// there is no password (empty file, white space first, no white space in 18 bytes, a read or
// close that fails).
bool read_password(FILE* f, fixed_text<18>& out) {
    char bytes[kPasswordReads + 1] = {};
    int n = 0;
    bool stopped = false;
    bool failed = false;
    while (n < kPasswordReads) {
        int c = fgetc(f);
        if (c == EOF) {
            failed = ferror(f) != 0 || n == 0;
            stopped = true;
            break;
        }
        if (isspace(c)) {
            stopped = true;
            break;
        }
        bytes[n++] = static_cast<char>(c);
    }
    bool closed = fclose(f) == 0;
    bool found = stopped && !failed && closed;
    if (found) out.set(trim(bytes));
    memset(bytes, 0, sizeof bytes);
    return found && !out.empty();
}

}  // namespace

int migration_init() {
    trace_printf("\nCurrent RZVMIG maintenance level:  %s.\n", kMaintenanceLevel);
    trace_printf("\nMIGRATION_INIT");
    local_srvr.clear();
    current_server.clear();
    table_name.clear();
    last_sqlstate.clear();
    target_server.clear();
    sql_rc = 0;
    trim_reset();

    if (imp_connect() != 0) return -50;

    connect_userid.set(trim(userid.c_str()));
    fixed_text<89> pwd_file;
    pwd_file.set(connect_userid);
    pwd_file.append(".");
    pwd_file.append("PWD");
    pwd_found = 0;

    // A user id that holds a '/' would name a file elsewhere: it is not opened.
    FILE* f = strchr(pwd_file.c_str(), '/') == nullptr ? fopen(pwd_file.c_str(), "rb") : nullptr;
    if (f == nullptr) {
        file_name.set(pwd_file);
        snapshot_and_write(734);
        return 4;
    }
    if (!read_password(f, password)) {
        password.clear();
        trace_printf("  Did not find a password (password file: %s).", pwd_file.c_str());
        return 4;
    }
    pwd_found = 1;
    trace_printf("  A password was found (password file: %s).", pwd_file.c_str());
    return 0;
}
