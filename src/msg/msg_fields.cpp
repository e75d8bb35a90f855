// The field table as data, and the text of each context field.
#include "msg/msg_fields.h"

#include <cstdio>

#include "base/fixed_text.h"
#include "msg/msg_context.h"
#include "msg/msg_names.h"

namespace {

// Decides which context values a message shows and turns each of them into text. msg_fields_of
// scans a constant table for the message number and hands back its field list; msg_field_text then
// reads one field from msg_context, so msg_snapshot must have run before for the values to be
// current. issue_msg calls the two in that order and passes the texts on as format arguments, so
// the order of fields in a row is the order in which the %s of the catalog text consume them.
struct field_row {
    short numbers[8];  // 0 ends the list
    // Must equal the number of fields written in the row: entries left out are zero, which is
    // MF_SQLSTATE, so a count that is too high would show the SQLSTATE instead of failing.
    short n_fields;
    msg_field fields[kMaxMsgFields];
};

// Numbers that are not listed have no fields.
const field_row kFieldTable[] = {
    {{kMsgDataServerNotMigrated, kMsgCopyServerNotMigrated, kMsgTargetIsSource,
      kMsgDataServerStillRead},
     1,
     {MF_SERVER}},
    {{kMsgConnectionVerified, kMsgNoRegistrations, kMsgNoAlias}, 2, {MF_SERVER_ROLE, MF_SERVER}},
    {{kMsgConnectionFailed},
     6,
     {MF_SERVER_ROLE, MF_SERVER, MF_SQLSTATE, MF_SQLCODE, MF_SQLERRMC, MF_SQLERRP}},
    {{kMsgNoSubscriptionsAtServer}, 3, {MF_SUBSCRIBER, MF_SERVER_ROLE, MF_SERVER}},
    {{kMsgVersionNotNumber, kMsgVersionNotFound, kMsgVersionOutOfRange}, 1, {MF_VERSION}},
    {{kMsgSectionStarts, kMsgSectionSucceeded, kMsgSectionFailed, kMsgSideCompletedEarlier},
     3,
     {MF_COMMAND, MF_SERVER_ROLE, MF_SECTION_SERVER}},
    {{kMsgTableBegins, kMsgV1PruneObjectBegins, kMsgTableEnded, kMsgV1PruneObjectEnded,
      kMsgNeededTableMissing},
     2,
     {MF_COMMAND, MF_TABLE}},
    {{kMsgResumedFromBackup, kMsgFallbackLeftoverDropped, kMsgObjectIsTable, kMsgObjectIsView,
      kMsgTableMissing, kMsgV1PruneObjectMissing},
     1,
     {MF_TABLE}},
    {{kMsgValueTooLong, kMsgNotKeyword, kMsgArgumentRefused}, 1, {MF_PARAMETER}},
    {{kMsgFileNotOpened}, 1, {MF_FILE}},
    {{kMsgBackupNameTaken}, 3, {MF_TABLE, MF_BACKUP_TABLE, MF_OTHER_OBJECT}},
    {{kMsgRunFileIncomplete, kMsgPasswordFileRefused}, 2, {MF_FILE, MF_REASON}},
    {{kMsgRoutingBackupEmpty, kMsgNoSubscriptionsToFallBack, kMsgCheckingCopyServers,
      kMsgNoCopyServerToCheck, kMsgCopyServersReady, kMsgNoSubscriptionSets},
     1,
     {MF_SUBSCRIBER}},
    {{kMsgTraceBegins}, 2, {MF_COMMAND, MF_RUN_FILE_BASE}},
    {{kMsgSummaryToReport}, 2, {MF_COMMAND, MF_FILE}},
    {{kMsgRunInterrupted}, 2, {MF_COMMAND, MF_TABLE}},
    {{kMsgRunEnded},
     5,
     {MF_COMMAND, MF_DATA_SERVER_STATUS, MF_SUBSCRIBER_STATUS, MF_REPORT_FILE, MF_TRACE_FILE}},
    {{kMsgMigrateNotCompleted}, 2, {MF_MIGDB, MF_SECTION_SERVER}},
    {{kMsgServerNeedsOwnRun}, 4, {MF_COMMAND, MF_MIGDB, MF_ALIAS_SERVER, MF_VERSION}},
    {{kMsgNoFinalSetName}, 2, {MF_SUBSCRIBER, MF_TABLE}},
    {{kMsgNothingToFallBack}, 4, {MF_SUBSCRIBER, MF_MIGDB, MF_ALIAS_SERVER, MF_VERSION}},
    {{kMsgSelectFailed, kMsgPrepareFailed, kMsgOpenFailed, kMsgFetchFailed, kMsgCloseFailed,
      kMsgExecuteFailed, kMsgCommitFailed},
     4,
     {MF_SQLSTATE, MF_SQLCODE, MF_SQLERRMC, MF_SQLERRP}},
    {{kMsgRunLockFailed}, 3, {MF_SQLSTATE, MF_SQLCODE, MF_SQLERRMC}},
    {{kMsgRunLockHeld}, 1, {MF_SQLERRMC}},
    {{kMsgRehearsalSummary}, 5, {MF_REHEARSAL_SERVER, MF_CREATED, MF_DROPPED, MF_CHANGED, MF_FILE}},
};

// The separator that stands for SQLERRMC's 0xFF between two tokens when a message shows them.
constexpr const char* kTokenSeparator = "; ";

// SQLERRMC as a message shows it: the tokens in order, each 0xFF replaced by the separator.
void sqlerrmc_text(const char* mc, char* out, size_t out_size) {
    // With no room even for the terminator, nothing may be written.
    if (out_size == 0) return;
    out[0] = '\0';
    for (const char* p = mc; *p != '\0'; ++p) {
        // The cast matters where char is signed: 0xFF would then read as -1 and never match. The
        // bytes A, 0xFF, B come out as "A; B".
        if (static_cast<unsigned char>(*p) == 0xFF)
            text_append(out, out_size, kTokenSeparator);
        else
            text_append(out, out_size, p, 1);
    }
}

}  // namespace

// A linear search in which the first row holding the number wins, so a number repeated in a later
// row would have no effect there. Only the returned count of entries is written to the caller's
// array; the rest of it stays as it was.
int msg_fields_of(int number, msg_field fields[kMaxMsgFields]) {
    for (const field_row& row : kFieldTable) {
        for (short n : row.numbers) {
            // The unused tail of a row's numbers is zero, so the search moves on to the next row
            // here; number 0 itself can therefore never match.
            if (n == 0) break;
            if (n != number) continue;
            for (int i = 0; i < row.n_fields; ++i) fields[i] = row.fields[i];
            return row.n_fields;
        }
    }
    // With a count of 0, msg_format_ok accepts only a text without %s, so a message whose text has
    // a %s needs a row in the table.
    return 0;
}

namespace {

// The field's text as the context holds it.
void field_text(msg_field f, char* out, size_t out_size) {
    const msg_context_t& c = msg_context;
    const char* text = "";
    // Each case either points text at a context value for the shared copy at the end, or writes
    // out itself and returns. A new msg_field needs a case here, otherwise it shows as empty.
    switch (f) {
        // Returns at once because the copy after the switch would overwrite the number with the
        // empty text.
        case MF_SQLCODE: snprintf(out, out_size, "%d", static_cast<int>(c.sqlcode)); return;
        case MF_SQLSTATE: text = c.sqlstate.c_str(); break;
        case MF_SQLERRMC: sqlerrmc_text(c.sqlerrmc.c_str(), out, out_size); return;
        case MF_SQLERRP: text = c.sqlerrp.c_str(); break;
        case MF_TABLE: text = c.table.c_str(); break;
        case MF_SERVER: text = c.server.c_str(); break;
        case MF_MIGDB: text = c.migdb.c_str(); break;
        case MF_ALIAS_SERVER: text = c.alias_server.c_str(); break;
        case MF_COMMAND: text = c.command.c_str(); break;
        case MF_RUN_FILE_BASE: text = c.run_file_base.c_str(); break;
        case MF_SUBSCRIBER: text = c.subscriber.c_str(); break;
        case MF_SERVER_ROLE: text = c.server_role.c_str(); break;
        case MF_SECTION_SERVER: text = c.section_server.c_str(); break;
        case MF_VERSION: text = c.version.c_str(); break;
        case MF_PARAMETER: text = c.parameter.c_str(); break;
        case MF_FILE: text = c.file.c_str(); break;
        case MF_BACKUP_TABLE: text = c.backup_table.c_str(); break;
        case MF_OTHER_OBJECT: text = c.other_object.c_str(); break;
        case MF_REASON: text = c.reason.c_str(); break;
        case MF_DATA_SERVER_STATUS: text = c.data_server_status.c_str(); break;
        case MF_SUBSCRIBER_STATUS: text = c.subscriber_status.c_str(); break;
        case MF_REPORT_FILE: text = c.report_file.c_str(); break;
        case MF_TRACE_FILE: text = c.trace_file.c_str(); break;
        case MF_REHEARSAL_SERVER: text = c.rehearsal_server.c_str(); break;
        // The indexes follow the order of rehearsal_counts: created, dropped, changed.
        case MF_CREATED: text = c.rehearsal_counts[0].c_str(); break;
        case MF_DROPPED: text = c.rehearsal_counts[1].c_str(); break;
        case MF_CHANGED: text = c.rehearsal_counts[2].c_str(); break;
    }
    // The value goes through "%s" so that a percent sign in it stays plain text; a value longer
    // than out_size - 1 is cut and still terminated.
    snprintf(out, out_size, "%s", text);
}

}  // namespace

// A field's text stays on the message's one line: a line break or tab from a server's text is a
// blank.
void msg_field_text(msg_field f, char* out, size_t out_size) {
    // With size 0 field_text would leave out unterminated, and the loop below would run past it.
    if (out_size == 0) return;
    field_text(f, out, out_size);
    // Works in place on the finished text, one blank per character, so the length does not change:
    // a carriage return followed by a line feed gives two blanks.
    for (char* p = out; *p != '\0'; ++p)
        if (*p == '\n' || *p == '\r' || *p == '\t') *p = ' ';
}
