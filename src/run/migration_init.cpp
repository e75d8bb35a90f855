// migration_init: resets the session, makes the first database contact and reads the
// password from <USERID>.PWD in the current directory. The password is never written anywhere.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "db/db_helpers.h"
#include "db/db_session.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "run/msg_writer.h"
#include "run/run_file_io.h"
#include "run/run_files.h"
#include "run/startup.h"

namespace {

constexpr int kPasswordReads = 18;

// The file's first word, at most 17 characters, directly at its start. Returns false when
// there is no password (empty file, white space first, no white space in 18 bytes, a NUL byte
// in the word, a read or close that fails).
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
        // A NUL would end the text early and log in with a part of the word.
        if (c == '\0') {
            failed = true;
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

// Why a password file that exists is not used, or null when it may be read: it must be a
// regular file (a link at its name is not followed) that neither group nor others may read or
// write. The reasons name no byte of the file.
const char* refusal(int open_errno, const struct stat* st) {
    if (open_errno == ELOOP) return "it is a symbolic link, which is not followed";
    if (open_errno != 0) return strerror(open_errno);
    if (!S_ISREG(st->st_mode)) return "it is not a regular file";
    if ((st->st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0)
        return "group or others may read or write it";
    return nullptr;
}

// Opens the password file for reading: null after message 734 (it cannot be opened) or 749 (a
// file that must not be used). A FIFO is opened without waiting for a writer.
FILE* open_password_file(const char* name) {
    // A user id that holds a '/' would name a file elsewhere: it is not opened.
    bool elsewhere = strchr(name, '/') != nullptr;
    int fd = elsewhere ? -1 : open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    int open_errno = fd >= 0 ? 0 : elsewhere ? ENOENT : errno;
    if (fd < 0 && open_errno != ELOOP) {
        file_name.set(name);
        snapshot_and_write(734);
        return nullptr;
    }
    struct stat st = {};
    if (fd >= 0 && fstat(fd, &st) != 0) open_errno = errno;
    const char* why = refusal(open_errno, &st);
    FILE* f = nullptr;
    if (why == nullptr) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        f = fdopen(fd, "rb");
        if (f == nullptr) why = strerror(errno);
    }
    if (f == nullptr) {
        if (fd >= 0) close(fd);
        file_name.set(name);
        file_reason.set(why);
        snapshot_and_write(749);
    }
    return f;
}

}  // namespace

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

    if (imp_connect() != 0) return -50;

    connection.connect_userid.set(trim(connection.userid.c_str()));
    fixed_text<89> pwd_file;
    pwd_file.set(connection.connect_userid);
    pwd_file.append(".");
    pwd_file.append("PWD");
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
