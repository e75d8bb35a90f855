// fetch_value and prepare_open: a single SMALLINT from a query, and a cursor left open for the
// caller in slot 36.
#include <zbk/zbkapp.h>

#include "db/db_helpers.h"
#include "run/msg_writer.h"

int fetch_value(const char* text, const char* value1, const char* value2) {
    trace_printf("\nFETCH_VALUE");
    prepare_set(text);
    trace_printf("\n  prepare_string is %s", prepare_string.text.c_str());
    zbk_prepare(&sqlca, kSlotValue, prepare_string.text.c_str(), prepare_string.length);
    if (sql_check("PE", sqlca, "00000", 1) != 0) return kValuePrepareFailed;

    fixed_text<18> v1, v2;
    v1.set(value1);
    v2.set(value2);
    zbk_value in[2] = {{ZBK_CHAR, sizeof v1.s, v1.s, nullptr},
                       {ZBK_CHAR, sizeof v2.s, v2.s, nullptr}};
    int n_in = v1.empty() ? 0 : (v2.empty() ? 1 : 2);
    zbk_open(&sqlca, kSlotValue, n_in == 0 ? nullptr : in, n_in);
    if (sql_check("OP", sqlca, "00000", 1) != 0) return kValueOpenFailed;
    int16_t value = 0;
    zbk_value out = {ZBK_SMALLINT, sizeof value, &value, nullptr};
    zbk_fetch(&sqlca, kSlotValue, &out, 1);
    if (sql_check("FH", sqlca, "00000", 1) != 0) return kValueFetchFailed;
    trace_printf("   --> Value found is %d.", value);
    zbk_close(&sqlca, kSlotValue);
    if (sql_check("CL", sqlca, "00000", 1) != 0) return kValueCloseFailed;
    return value;
}

int prepare_open() {
    trace_printf("\nPREPARE_OPEN:\n  string is: %s", prepare_string.text.c_str());
    zbk_prepare(&sqlca, kSlotCursor, prepare_string.text.c_str(), prepare_string.length);
    if (sql_check("PE", sqlca, "00000", 1) != 0) return 4;
    zbk_open(&sqlca, kSlotCursor, nullptr, 0);
    if (sql_check("OP", sqlca, "00000", 1) != 0) return 4;
    return 0;
}
