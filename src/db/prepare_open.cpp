// prepare_open: the query in prepare_string prepared into slot 36 and its cursor opened, left
// open for the caller.
#include <zbk/zbkapp.h>

#include "db/db_helpers.h"
#include "msg/msg_writer.h"

int prepare_open() {
    trace_printf("\nPREPARE_OPEN:\n  string is: %s", prepare_string.text.c_str());
    zbk_prepare(&sqlca, kSlotCursor, prepare_string.text.c_str(), prepare_string.length);
    if (sql_check("PE", sqlca, "00000", 1) != 0) return 4;
    if (open_cursor(kSlotCursor, nullptr, 0) != 0) return 4;
    return 0;
}
