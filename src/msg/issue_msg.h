// The current message and issue_msg, which selects its fields, looks up its text and formats
// it (or builds the internal-error text when the catalog has none).
#pragma once

#include "base/fixed_text.h"
#include "msg/msg_fields.h"
#include "msg/msg_names.h"

constexpr size_t kMsgFieldWidth = 760;
constexpr size_t kMsgTextSize = 1600;

struct current_msg_t {
    int number = 0;
    // The letter of the number in the internal-error text, always 'E': a message without a
    // usable text is an error whatever the letter its catalog text would have had.
    char type = 'E';
    fixed_text<kMsgFieldWidth> fields[kMaxMsgFields];
    int count = 0;
    fixed_text<kMsgTextSize - 1> text;  // msg_text
    int found = 0;                      // msg_found: 1 when the catalog supplied the text
};

extern current_msg_t current_msg;

void issue_msg(int number);

// The text that stands in for a message without a usable catalog text, from the current
// message's number and fields.
void build_internal_error_text();
