// The field table as data, and the text of each context field.
#include "msg/msg_fields.h"

#include <cstdio>

#include "msg/msg_context.h"
#include "base/fixed_text.h"

namespace {

struct field_row {
    short numbers[8];  // 0 ends the list
    short n_fields;
    msg_field fields[kMaxMsgFields];
};

// Numbers that are not listed have no fields.
const field_row kFieldTable[] = {
    {{717, 761, 766, 770}, 1, {MF_SERVER}},
    {{702, 711, 730}, 2, {MF_SERVER_ROLE, MF_SERVER}},
    {{703}, 6, {MF_SERVER_ROLE, MF_SERVER, MF_SQLSTATE, MF_SQLCODE, MF_SQLERRMC, MF_SQLERRP}},
    {{710}, 3, {MF_SUBSCRIBER, MF_SERVER_ROLE, MF_SERVER}},
    {{712, 735, 747}, 1, {MF_VERSION}},
    {{714, 715, 716, 720}, 3, {MF_COMMAND, MF_SERVER_ROLE, MF_SECTION_SERVER}},
    {{704, 705, 706, 707, 719}, 2, {MF_COMMAND, MF_TABLE}},
    {{718, 721, 724, 725, 726, 727}, 1, {MF_TABLE}},
    {{701, 738, 740}, 1, {MF_PARAMETER}},
    {{734}, 1, {MF_FILE}},
    {{733}, 3, {MF_TABLE, MF_BACKUP_TABLE, MF_OTHER_OBJECT}},
    {{748, 749}, 2, {MF_FILE, MF_REASON}},
    {{750, 755, 760, 763, 764, 771}, 1, {MF_SUBSCRIBER}},
    {{756, 757}, 2, {MF_COMMAND, MF_RUN_FILE_BASE}},
    {{722}, 2, {MF_MIGDB, MF_SECTION_SERVER}},
    {{762}, 4, {MF_COMMAND, MF_MIGDB, MF_ALIAS_SERVER, MF_VERSION}},
    {{723}, 2, {MF_SUBSCRIBER, MF_TABLE}},
    {{728}, 4, {MF_SUBSCRIBER, MF_MIGDB, MF_ALIAS_SERVER, MF_VERSION}},
    {{742, 751, 752, 753, 754, 769, 772}, 4, {MF_SQLSTATE, MF_SQLCODE, MF_SQLERRMC, MF_SQLERRP}},
    {{729}, 3, {MF_SQLSTATE, MF_SQLCODE, MF_SQLERRMC}},
    {{773}, 1, {MF_SQLERRMC}},
};

// The separator that stands for SQLERRMC's 0xFF between two tokens when a message shows them.
constexpr const char* kTokenSeparator = "; ";

// SQLERRMC as a message shows it: the tokens in order, each 0xFF replaced by the separator.
void sqlerrmc_text(const char* mc, char* out, size_t out_size) {
    if (out_size == 0) return;
    out[0] = '\0';
    for (const char* p = mc; *p != '\0'; ++p) {
        if (static_cast<unsigned char>(*p) == 0xFF)
            text_append(out, out_size, kTokenSeparator);
        else
            text_append(out, out_size, p, 1);
    }
}

}  // namespace

int msg_fields_of(int number, msg_field fields[kMaxMsgFields]) {
    for (const field_row& row : kFieldTable) {
        for (short n : row.numbers) {
            if (n == 0) break;
            if (n != number) continue;
            for (int i = 0; i < row.n_fields; ++i) fields[i] = row.fields[i];
            return row.n_fields;
        }
    }
    return 0;
}

void msg_field_text(msg_field f, char* out, size_t out_size) {
    const msg_context_t& c = msg_context;
    const char* text = "";
    switch (f) {
        case MF_SQLCODE:
            snprintf(out, out_size, "%d", static_cast<int>(c.sqlcode));
            return;
        case MF_SQLSTATE: text = c.sqlstate.c_str(); break;
        case MF_SQLERRMC:
            sqlerrmc_text(c.sqlerrmc.c_str(), out, out_size);
            return;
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
    }
    snprintf(out, out_size, "%s", text);
}
