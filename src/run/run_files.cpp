// open_run_files and the banner pieces of the report and trace files. The report of a minute is
// shared by its runs; each run's trace is a file of its own, made new, never an earlier one.
#include "run/run_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/run_parms.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"
#include "msg/run_file_io.h"

fixed_text<79> run_file_base;

namespace {

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct tm local_now() {
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    return t;
}

void write_banner(FILE* f, const char* star_line, const char* title, const char* date_text) {
    char line[kBannerWidth + 2];
    run_file_puts(f, star_line);
    build_centred_line(title, line);
    run_file_puts(f, line);
    build_centred_line(date_text, line);
    run_file_puts(f, line);
    run_file_puts(f, star_line);
}

int cannot_open(const char* name) {
    file_name.set(name);
    snapshot_and_write(kMsgFileNotOpened);
    return 4;
}

// The two header lines of a new report: the message texts without their identifiers.
void write_report_header(int number) {
    issue_msg(number);
    const char* text = current_msg.text.c_str();
    size_t n = strlen(text);
    run_file_puts(report_file, text + (n < 10 ? n : 10));
    run_file_puts(report_file, "\n");
}

}  // namespace

FILE* open_regular(const char* name, int flags, bool& created) {
    const int common = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    created = false;
    int fd = open(name, common | flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
        created = true;
    } else if (errno == EEXIST) {
        fd = open(name, common | flags);
    }
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, (flags & O_APPEND) != 0 ? "a" : "w");
    if (f == nullptr) close(fd);
    return f;
}

namespace {

// Highest sequence number of a trace name within one minute.
constexpr int kTraceNames = 999;

// Creates the trace file of this run: <base>.TRC, or, when an earlier run's trace has that
// name, the first free one of <base>_2.TRC, <base>_3.TRC, ... Only a name that nothing holds is
// taken (exclusive creation), so no earlier trace is emptied; a link, a FIFO or anything but a
// regular file at one of the names is refused. `trace_base` and `trace_name` are the name
// taken, or the refused one. Null (errno set) when no trace could be made.
FILE* create_trace(fixed_text<79>& trace_base, fixed_text<89>& trace_name) {
    for (int seq = 1; seq <= kTraceNames; ++seq) {
        trace_base.set(run_file_base);
        if (seq > 1) {
            char suffix[8];
            snprintf(suffix, sizeof suffix, "_%d", seq);
            trace_base.append(suffix);
        }
        trace_name.assign(trace_base, ".TRC");
        bool created = false;
        FILE* f = open_regular(trace_name.c_str(), 0, created);
        if (f != nullptr && created) return f;
        if (f != nullptr) {
            // An earlier run's trace: it stays as it is.
            fclose(f);
            continue;
        }
        return nullptr;
    }
    errno = EEXIST;
    return nullptr;
}

}  // namespace

void build_date_text(const struct tm& t, char out[21]) {
    char text[64];
    snprintf(text, sizeof text, "%s %02d %04d %02d:%02d:%02d", kMonths[t.tm_mon % 12],
             t.tm_mday % 100, (t.tm_year + 1900) % 10000, t.tm_hour % 100, t.tm_min % 100,
             t.tm_sec % 100);
    out[0] = '\0';
    text_append(out, 21, text);
}

void build_run_file_base(const char* command, const struct tm& t, fixed_text<79>& out) {
    char stamp[32];
    snprintf(stamp, sizeof stamp, "_%04d%02d%02d_%02d%02d", (t.tm_year + 1900) % 10000,
             (t.tm_mon + 1) % 100, t.tm_mday % 100, t.tm_hour % 100, t.tm_min % 100);
    out.assign(command, stamp);
}

void build_centred_line(const char* text, char out[kBannerWidth + 2]) {
    // Between the two stars: (78 - L) / 2 blanks, the text, and one blank fewer (one more
    // when 78 - L is odd), so that every line is 79 characters wide.
    const size_t inner = kBannerWidth - 1;
    size_t len = strnlen(text, inner - 1);
    size_t before = (inner - len) / 2;
    size_t after = inner - len - before - 1;
    size_t pos = 0;
    out[pos++] = '*';
    memset(out + pos, ' ', before);
    pos += before;
    memcpy(out + pos, text, len);
    pos += len;
    memset(out + pos, ' ', after);
    pos += after;
    out[pos++] = '*';
    out[pos++] = '\n';
    out[pos] = '\0';
}

int open_run_files() {
    struct tm t = local_now();
    char date_text[21];
    build_date_text(t, date_text);
    char star_line[kBannerWidth + 2];
    memset(star_line, '*', kBannerWidth);
    star_line[kBannerWidth] = '\n';
    star_line[kBannerWidth + 1] = '\0';
    t = local_now();
    // A rehearsal's run files have names of their own, so that none is taken for a real run's.
    fixed_text<24> kind;
    kind.set(run_parms.command);
    if (run_parms.rehearse) kind.append("_REHEARSAL");
    build_run_file_base(kind.c_str(), t, run_file_base);

    fixed_text<89> report_name, trace_name;
    report_name.assign(run_file_base, ".RPT");
    trace_name.assign(run_file_base, ".TRC");

    fixed_text<40> title;
    title.assign(run_parms.command, run_parms.rehearse ? " REHEARSAL REPORT" : " ACTION REPORT");
    run_file_names(report_name.c_str(), trace_name.c_str());
    bool created = false;
    report_file = open_regular(report_name.c_str(), O_APPEND, created);
    if (report_file == nullptr) return cannot_open(report_name.c_str());
    // An existing report keeps its banner and only gets the run's summary line later.
    if (created) {
        write_banner(report_file, star_line, title.c_str(), date_text);
        write_report_header(kMsgReportHeading);
        write_report_header(kMsgReportSubheading);
        char dashes[kDashWidth + 2];
        memset(dashes, '-', kDashWidth);
        dashes[kDashWidth] = '\n';
        dashes[kDashWidth + 1] = '\0';
        run_file_puts(report_file, dashes);
        // The banner is on disk at once, whatever becomes of the run.
        run_file_flush(report_file);
    }

    fixed_text<79> trace_base;
    trace_file = create_trace(trace_base, trace_name);
    if (trace_file == nullptr) return cannot_open(trace_name.c_str());
    run_file_names(report_name.c_str(), trace_name.c_str());
    run_file_buffer(trace_file);
    title.assign(run_parms.command, run_parms.rehearse ? " REHEARSAL TRACE" : " ACTION TRACE");
    write_banner(trace_file, star_line, title.c_str(), date_text);
    // The run is named by its trace; the report is named whole.
    run_file_base.set(trace_base);
    file_name.set(report_name);
    snapshot_and_write(kMsgTraceBegins);
    issue_and_write(kMsgSummaryToReport);
    return 0;
}
