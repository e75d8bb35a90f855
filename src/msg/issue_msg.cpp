// issue_msg: field selection, catalog lookup and formatting of the current message, and the
// internal-error text for a message whose text is missing or unusable.
#include "msg/issue_msg.h"

#include <cstdio>
#include <cstring>

#include "msg/msg_catalog.h"
#include "msg/msg_writer.h"

current_msg_t current_msg;

void build_internal_error_text() {
    current_msg_t& m = current_msg;
    char number[16];
    snprintf(number, sizeof number, "%03d", m.number % 1000);
    const char type[2] = {m.type, '\0'};
    m.text.assign("RZV1000S: INTERNAL ERROR OCCURRED FOR MESSAGE NUMBER RZV2", number, type,
                  ". ITS SUBSTITUTION FIELDS ARE ");
    for (int i = 0; i < m.count; ++i) {
        m.text.append(m.fields[i]);
        if (i + 1 < m.count) m.text.append(",  ");
    }
    m.text.append(". THE ERROR CODE IS .");
}

void issue_msg(int number) {
    current_msg_t& m = current_msg;
    m.number = number;
    m.type = 'E';
    for (auto& f : m.fields) f.clear();
    msg_field which[kMaxMsgFields];
    m.count = msg_fields_of(number, which);
    const char* args[kMaxMsgFields];
    for (int i = 0; i < m.count; ++i) {
        msg_field_text(which[i], m.fields[i].s, sizeof m.fields[i].s);
        args[i] = m.fields[i].c_str();
    }

    m.text.clear();
    m.found = 1;
    const char* format = msg_catalog_text(number);
    if (msg_format_ok(format, m.count))
        msg_format(format, args, m.count, m.text.s, sizeof m.text.s);
    else
        m.text.set(kMsgDefaultText);  // a text that fails the check counts as missing

    if (m.text == kMsgDefaultText) {
        trace_printf("\n Did not get NLS message");
        m.found = 0;
    }
    if (m.found == 0) build_internal_error_text();
}
