// run_sections and the section framing.
#include "run/dispatch.h"

#include <cstdio>
#include <cstring>

#include "base/run_parms.h"
#include "db/db_session.h"
#include "db/interruption.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"

// Eighteen characters wide because the subscriber side shows the U= value here, which may be that
// long; the server names take at most eight.
fixed_text<18> section_server;
// Indexed by section_side, so the rows must keep that enum's order. A side not named on the
// command line keeps "-", which the exit code does not count as a failure.
side_outcome side_outcomes[2] = {{0, {"-"}}, {0, {"-"}}};

namespace {

struct side_info {
    const char* role;
    const fixed_text<8>* switch_on;  // the side runs when this parameter is given
    const char* server;
};

// The subscriber side is switched on by T= but shown under its U= name; the command line accepts
// C=, T= and U= only together. The server pointer leads into run_parms, which must stay unchanged
// while the result is in use.
side_info side_of(section_side s) {
    if (s == SIDE_DATA_SERVER)
        return {"data server", &run_parms.data_srvr, run_parms.data_srvr.c_str()};
    return {"subscriber", &run_parms.routing_srvr, run_parms.subscriber.c_str()};
}

// Both texts are set before the snapshot, because the message layer reads them through the
// pointers handed down in msg_sources.
void frame(int number, const char* role, const char* server) {
    connection.server_role.set(role);
    section_server.set(server);
    snapshot_and_write(number);
}

// The side's commits must be on disk before its outcome is reported: the runtime's commits do
// not wait for the disk, and a DBA acts on the outcome. A server that cannot sync its log fails
// the side.
int make_durable() {
    // Only a negative SQLCODE fails the side; a positive one, a warning, passes.
    struct sqlca ca {};
    zbk_make_durable(&ca);
    if (ca.sqlcode >= 0) return 0;
    trace_printf(
        "\n  The commits at the server could not be made durable: SQLSTATE %.5s, SQLCODE %d.",
        ca.sqlstate, static_cast<int>(ca.sqlcode));
    return 4;
}

}  // namespace

void section_start(const char* role, const char* server) { frame(kMsgSectionStarts, role, server); }

int section_end(int rc, const char* role, const char* server) {
    if (static_cast<int16_t>(rc) == 0) {
        frame(kMsgSectionSucceeded, role, server);
        return 0;
    }
    frame(kMsgSectionFailed, role, server);
    return 4;
}

bool sections_available(const command_def* table, int n) {
    // Stays null for a command without a table row; then the first side named makes the result
    // false.
    const command_def* cmd = nullptr;
    for (int i = 0; i < n; ++i)
        if (run_parms.command == table[i].command) cmd = &table[i];
    const section_side sides[] = {SIDE_DATA_SERVER, SIDE_SUBSCRIBER};
    for (section_side side : sides) {
        side_info info = side_of(side);
        if (info.switch_on->empty()) continue;
        bool listed = false;
        for (int s = 0; cmd != nullptr && s < cmd->n_sections; ++s)
            listed |= cmd->sections[s].side == side;
        if (!listed) {
            trace_printf("\n  %s for the %s is not available in this build.",
                         run_parms.command.c_str(), info.role);
            return false;
        }
    }
    return true;
}

void pend_named_sides() {
    const section_side sides[] = {SIDE_DATA_SERVER, SIDE_SUBSCRIBER};
    for (section_side side : sides)
        if (!side_of(side).switch_on->empty()) side_outcomes[side].status.set("Pending  ");
}

void run_sections(const command_def* table, int n) {
    const command_def* cmd = nullptr;
    for (int i = 0; i < n; ++i)
        if (run_parms.command == table[i].command) cmd = &table[i];
    if (cmd == nullptr) return;

    // Starts true and changes only when a section has run. FALLBACK with S= alone skips its
    // subscriber section, so the data server section runs although it needs a previous success.
    bool previous_ok = true;
    for (int s = 0; s < cmd->n_sections; ++s) {
        const section_def& sec = cmd->sections[s];
        side_info side = side_of(sec.side);
        side_outcome& out = side_outcomes[sec.side];
        if (side.switch_on->empty()) continue;
        if ((sec.needs_previous_success && !previous_ok) || run_interrupted()) {
            out.status.set("Pending  ");
            continue;
        }
        section_start(side.role, side.server);
        int rc = 0;
        // The first nonzero result ends the section, and its remaining actions are not called.
        for (int a = 0; a < sec.n_actions && rc == 0; ++a)
            rc = static_cast<int16_t>(sec.actions[a]());
        // A failure that a cancelled statement caused without passing a reported check.
        if (rc != 0) stop_for_interruption();
        // Called after a failed action too, since earlier actions may have committed; the action's
        // own code is then kept.
        if (make_durable() != 0 && rc == 0) rc = 4;
        section_end(rc, side.role, side.server);
        out.rc = static_cast<int16_t>(rc);
        out.status.set(out.rc == 0 ? "Success  " : "Failure  ");
        previous_ok = out.rc == 0;
    }
}
