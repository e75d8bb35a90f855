// write_msg_line and trace_printf: where each message goes, and the trace file's writer. The
// console and the trace are flushed at every message.
#include "msg/msg_writer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/fixed_text.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/progress.h"
#include "msg/run_file_io.h"

namespace {

constexpr size_t kMsgLineSize = 3200;
constexpr size_t kTraceBufferSize = 65408;

// Messages that can come before the trace file is open: console only.
constexpr int kConsoleOnly[] = {kMsgValueTooLong,       kMsgVersionNotNumber,  kMsgRunLockFailed,
                                kMsgFileNotOpened,      kMsgKeywordFirst,      kMsgTooManyArguments,
                                kMsgNotKeyword,         kMsgUnknownCommand,    kMsgArgumentRefused,
                                kMsgKeywordCombination, kMsgVersionOutOfRange, kMsgRunLockHeld};

bool is_usage(int n) { return n >= kMsgUsageDataServer && n <= kMsgUsageExampleFallback; }

bool console_only(int n) {
    for (int c : kConsoleOnly)
        if (c == n) return true;
    return false;
}

// The text after the 10-character identifier.
const char* without_identifier(const char* text) {
    size_t n = strlen(text);
    return text + (n < 10 ? n : 10);
}

}  // namespace

void build_stamp(const struct tm& t, char out[21]) {
    char text[64];
    snprintf(text, sizeof text, "%04d-%02d-%02d-%02d:%02d:%02d ", (t.tm_year + 1900) % 10000,
             (t.tm_mon + 1) % 100, t.tm_mday % 100, t.tm_hour % 100, t.tm_min % 100,
             t.tm_sec % 100);
    out[0] = '\0';
    text_append(out, 21, text);
}

namespace {

// The current message with the stamp of the local time now.
void stamped_line(char (&line)[kMsgLineSize]) {
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char stamp[21];
    build_stamp(t, stamp);
    line[0] = '\0';
    text_append(line, sizeof line, stamp);
    text_append(line, sizeof line, current_msg.text.c_str());
}

}  // namespace

void write_msg_line() {
    progress_clear();  // a message line never shares the terminal's line with the status
    const current_msg_t& m = current_msg;
    if (is_usage(m.number)) {
        fputs(without_identifier(m.text.c_str()), stdout);
        fputs("\n", stdout);
        fflush(stdout);
        return;
    }
    char line[kMsgLineSize];
    stamped_line(line);
    fputs(line, stdout);
    fputs("\n", stdout);
    fflush(stdout);
    // Every message reaches the trace file at once, with everything traced before it.
    if (!console_only(m.number)) {
        trace_printf("\n%s", line);
        run_file_flush(trace_file);
    }
}

void write_closing_msg_line() {
    progress_clear();
    char line[kMsgLineSize];
    stamped_line(line);
    trace_printf("\n%s", line);
    run_file_close(trace_file);
    fputs(line, stdout);
    fputs("\n", stdout);
    fflush(stdout);
}

void issue_and_write(int number) {
    issue_msg(number);
    write_msg_line();
}

void snapshot_and_write(int number) {
    msg_snapshot();
    issue_and_write(number);
}

void trace_printf(const char* format, ...) {
    if (!trace_on) return;
    static char text[kTraceBufferSize];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (n < 0) return;
    size_t len = strnlen(text, sizeof text);
    if (trace_file != nullptr) {
        run_file_reserve(trace_file, len);
        for (size_t done = 0; done < len; done += kTracePiece) {
            size_t piece = len - done < kTracePiece ? len - done : kTracePiece;
            if (!run_file_write(trace_file, text + done, piece)) break;
        }
    }
    fflush(stdout);
}
