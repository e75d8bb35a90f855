// Checked output to the report and trace files, and message 748 for the first failure of each.
#include "msg/run_file_io.h"

#include <cerrno>
#include <cstring>

#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"

fixed_text<80> file_reason;
FILE* report_file = nullptr;
FILE* trace_file = nullptr;
bool trace_on = true;

namespace {

// Room of a run file's buffer: more than the longest trace text.
constexpr size_t kHeldBytes = 256 * 1024;

struct file_state {
    fixed_text<89> name;
    bool failed = false;
    size_t held = 0;  // bytes written since the last flush
};

file_state report_state, trace_state, other_state;
bool any_failed = false;

file_state& state_of(FILE* f) {
    if (f != nullptr && f == report_file) return report_state;
    if (f != nullptr && f == trace_file) return trace_state;
    return other_state;
}

// Tells the failure on the console (and in the trace while that still works). The message
// context and the current message are those of the run again afterwards: a run file that
// cannot be written must not change what the run does with its servers. (The messages read
// the session's last outcome but, lying below the database layer, cannot change it.)
void failed(file_state& s, int err) {
    if (s.failed) return;
    s.failed = true;
    any_failed = true;
    // Copies of their own: telling of the report may fail on the trace and come here again.
    const msg_context_t saved_context = msg_context;
    const current_msg_t saved_msg = current_msg;
    fixed_text<89> saved_name;
    saved_name.set(file_name);

    file_name.set(s.name);
    file_reason.set(err != 0 ? strerror(err) : "the write did not complete");
    snapshot_and_write(kMsgRunFileIncomplete);

    file_name.set(saved_name);
    msg_context = saved_context;
    current_msg = saved_msg;
}

}  // namespace

void run_file_names(const char* report_name, const char* trace_name) {
    report_state = file_state{};
    trace_state = file_state{};
    report_state.name.set(report_name);
    trace_state.name.set(trace_name);
}

const char* report_file_name() { return report_state.name.c_str(); }
const char* trace_file_name() { return trace_state.name.c_str(); }

bool run_file_write(FILE* f, const char* data, size_t n) {
    if (f == nullptr) return false;
    file_state& s = state_of(f);
    if (s.failed) return false;
    if (n == 0) return true;
    errno = 0;
    if (fwrite(data, 1, n, f) == n) {
        s.held += n;
        return true;
    }
    failed(s, errno);
    return false;
}

bool run_file_puts(FILE* f, const char* text) { return run_file_write(f, text, strlen(text)); }

void run_file_buffer(FILE* f) {
    static char buffer[kHeldBytes];
    if (f != nullptr && f == trace_file) setvbuf(f, buffer, _IOFBF, kHeldBytes);
}

void run_file_reserve(FILE* f, size_t n) {
    if (f == nullptr) return;
    if (state_of(f).held + n > kHeldBytes) run_file_flush(f);
}

void run_file_flush(FILE* f) {
    if (f == nullptr) return;
    file_state& s = state_of(f);
    s.held = 0;
    if (s.failed) return;
    errno = 0;
    if (fflush(f) != 0 || ferror(f) != 0) failed(s, errno != 0 ? errno : EIO);
}

void run_file_close(FILE*& f) {
    if (f == nullptr) return;
    file_state& s = state_of(f);
    errno = 0;
    int err = 0;
    if (fflush(f) != 0 || ferror(f) != 0) err = errno != 0 ? errno : EIO;
    errno = 0;
    if (fclose(f) != 0 && err == 0) err = errno != 0 ? errno : EIO;
    // The pointer goes first: the message about this file must not be written to it.
    f = nullptr;
    if (err != 0) failed(s, err);
}

bool run_files_failed() { return any_failed; }
