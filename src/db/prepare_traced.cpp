// prepare_traced and prepare_text: PREPARE of the shared statement text into a slot, with its
// trace line and the reporting check every step uses.
#include <zbk/zbkapp.h>

#include "db/db_helpers.h"
#include "msg/msg_writer.h"

int prepare_traced(int slot) {
    trace_printf("\n  prepare_string is %s.", prepare_string.text.c_str());
    zbk_prepare(&sqlca, slot, prepare_string.text.c_str(), prepare_string.length);
    return sql_check("PE", sqlca, "00000", 1);
}

int prepare_text(int slot, const char* text) {
    prepare_set(text);
    return prepare_traced(slot);
}
