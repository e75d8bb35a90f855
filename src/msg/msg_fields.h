// The field table: for each message number, the context fields it shows, in order.
#pragma once

#include <cstddef>

enum msg_field : short {
    MF_SQLSTATE,
    MF_SQLCODE,
    MF_SQLERRMC,
    MF_SQLERRP,
    MF_TABLE,
    MF_SERVER,
    MF_MIGDB,
    MF_ALIAS_SERVER,
    MF_COMMAND,
    MF_RUN_FILE_BASE,
    MF_SUBSCRIBER,
    MF_SERVER_ROLE,
    MF_SECTION_SERVER,
    MF_VERSION,
    MF_PARAMETER,
    MF_FILE,
    MF_BACKUP_TABLE,
    MF_OTHER_OBJECT,
    MF_REASON,
    MF_DATA_SERVER_STATUS,
    MF_SUBSCRIBER_STATUS,
    MF_REPORT_FILE,
    MF_TRACE_FILE,
    MF_REHEARSAL_SERVER,
    MF_CREATED,
    MF_DROPPED,
    MF_CHANGED,
};

constexpr int kMaxMsgFields = 7;

// The fields of message `number`; returns their count (0 for numbers without fields) and
// stores them in `fields`.
int msg_fields_of(int number, msg_field fields[kMaxMsgFields]);

// Text of one context field, as a message shows it (SQLCODE as a signed decimal number).
void msg_field_text(msg_field f, char* out, size_t out_size);
