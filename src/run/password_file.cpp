// The password file <USERID>.PWD: opening it safely and reading its first word. The password is
// never written anywhere.
#include "run/password_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "db/db_session.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"
#include "msg/run_file_io.h"

namespace {

constexpr int kPasswordReads = 18;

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

}  // namespace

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

// Opens the password file for reading: null after message 734 (it cannot be opened) or 749 (a
// file that must not be used). A FIFO is opened without waiting for a writer.
FILE* open_password_file(const char* name) {
    // A user id that holds a '/' would name a file elsewhere: it is not opened.
    bool elsewhere = strchr(name, '/') != nullptr;
    int fd = elsewhere ? -1 : open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    int open_errno = fd >= 0 ? 0 : elsewhere ? ENOENT : errno;
    if (fd < 0 && open_errno != ELOOP) {
        file_name.set(name);
        snapshot_and_write(kMsgFileNotOpened);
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
        snapshot_and_write(kMsgPasswordFileRefused);
    }
    return f;
}
