// begin_rehearsal and end_rehearsal: the runtime's rehearsal around the run, the .CHG file of
// its comparison (tab-separated, one line per table or view the real run would change) and
// message 758 for each server.
#include "run/rehearsal.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <unistd.h>

#include "base/fixed_text.h"
#include "base/run_parms.h"
#include "db/db_session.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"
#include "msg/run_file_io.h"
#include "run/run_files.h"

namespace {

const char* const kChangeHeader = "server\tobject\ttype\tchange\trows_before\trows_after\n";

// State of one comparison, handed to both callbacks through the sink's context pointer. `f` is
// null before the file is opened and after a failed opening; the counts belong to the current
// server only.
struct change_file {
    fixed_text<89> name;
    FILE* f = nullptr;
    bool opened = false;  // an attempt was made
    bool failed = false;
    bool have_server = false;
    fixed_text<18> server;
    long counts[3] = {0, 0, 0};  // created, dropped, changed
};

// True between a successful begin_rehearsal and the first end_rehearsal after it.
bool in_rehearsal = false;

// Writes message 758 with the counts gathered so far. Before the first server there is nothing to
// tell.
void tell_server(change_file& cf) {
    if (!cf.have_server) return;
    rehearsal_server_name.set(cf.server);
    for (size_t i = 0; i < std::size(cf.counts); ++i) {
        char n[24];
        snprintf(n, sizeof n, "%ld", cf.counts[i]);
        rehearsal_count_text[i].set(n);
    }
    file_name.set(cf.name);
    snapshot_and_write(kMsgRehearsalSummary);
}

void open_change_file(change_file& cf) {
    // Set before the attempt, so that a failed opening is not tried and reported again at the next
    // server.
    cf.opened = true;
    bool created = false;
    cf.f = open_regular(cf.name.c_str(), 0, created);
    // The file is emptied only now, after open_regular has made sure that it is a regular file.
    if (cf.f != nullptr && ftruncate(fileno(cf.f), 0) != 0) {
        fclose(cf.f);
        cf.f = nullptr;
    }
    if (cf.f == nullptr) {
        file_name.set(cf.name);
        snapshot_and_write(kMsgFileNotOpened);
        cf.failed = true;
        return;
    }
    if (fputs(kChangeHeader, cf.f) < 0) cf.failed = true;
}

void on_server(void* context, const char* server) {
    auto& cf = *static_cast<change_file*>(context);
    if (!cf.opened) open_change_file(cf);
    // A server's counts are complete only when the next one begins: with servers A and B, A is
    // told here on B's arrival and B by end_rehearsal. The counts must therefore be reset after
    // this call.
    tell_server(cf);
    cf.have_server = true;
    cf.server.set(server);
    for (long& c : cf.counts) c = 0;
}

// A negative count is shown as "-"; 24 bytes hold the longest int64_t, 20 characters and the NUL.
void rows_text(int64_t rows, char out[24]) {
    if (rows < 0)
        snprintf(out, 24, "-");
    else
        snprintf(out, 24, "%" PRId64, rows);
}

void on_change(void* context, const struct zbk_change* c) {
    auto& cf = *static_cast<change_file*>(context);
    const char* const kinds[] = {"created", "dropped", "changed"};
    // Counting comes before the file check, so message 758 still has full totals when the file
    // cannot be written.
    for (size_t i = 0; i < std::size(kinds); ++i)
        if (strcmp(c->change, kinds[i]) == 0) ++cf.counts[i];
    if (cf.f == nullptr || cf.failed) return;
    char before[24], after[24];
    rows_text(c->rows_before, before);
    rows_text(c->rows_after, after);
    if (fprintf(cf.f, "%s\t%s\t%s\t%s\t%s\t%s\n", c->server, c->object, c->type, c->change, before,
                after) < 0)
        cf.failed = true;
}

// Closes the file; false when it is incomplete (message 748 told so).
bool close_change_file(change_file& cf) {
    if (cf.f != nullptr) {
        // Buffered lines may fail only when they are flushed or closed, so both results count.
        if (fflush(cf.f) != 0 || ferror(cf.f)) cf.failed = true;
        if (fclose(cf.f) != 0) cf.failed = true;
        cf.f = nullptr;
        if (cf.failed) {
            file_name.set(cf.name);
            file_reason.set("the write did not complete");
            snapshot_and_write(kMsgRunFileIncomplete);
        }
    }
    return !cf.failed;
}

}  // namespace

int begin_rehearsal() {
    if (!run_parms.rehearse) return 0;
    struct sqlca ca;
    zbk_rehearse_begin(&ca);
    if (strncmp(ca.sqlstate, "00000", 5) != 0) {
        // Standard error is used because main opens the run files only after this step.
        fprintf(stderr, "rzvmig: the rehearsal cannot begin: SQLSTATE %.5s\n", ca.sqlstate);
        return 4;
    }
    in_rehearsal = true;
    return 0;
}

int end_rehearsal() {
    if (!in_rehearsal) return 0;
    // Cleared first: main calls this again after run(), and that second call must return 0 without
    // another comparison.
    in_rehearsal = false;
    trace_printf("\nEND_REHEARSAL");
    change_file cf;
    cf.name.set(run_file_base);
    cf.name.append(".CHG");
    zbk_rehearsal_sink sink = {&cf, on_server, on_change};
    struct sqlca ca;
    zbk_rehearse_end(&ca, &sink);
    if (strncmp(ca.sqlstate, "53200", 5) == 0) {
        snapshot_and_write(kMsgRehearsalLockTableFull);
        return 0;
    }
    if (strncmp(ca.sqlstate, "00000", 5) != 0) {
        trace_printf("\n  The comparison of the servers failed: SQLSTATE %.5s, SQLCODE %d.",
                     ca.sqlstate, static_cast<int>(ca.sqlcode));
        return 0;
    }
    // When no server was reported, the file is still made, holding just its header.
    if (!cf.opened) open_change_file(cf);
    // The last server has no successor in on_server to tell it.
    tell_server(cf);
    return close_change_file(cf) ? 0 : kExitRunFileIncomplete;
}
