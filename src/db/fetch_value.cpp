// fetch_value: a single SMALLINT from a query with up to two CHAR(18) parameter values.
#include <zbk/zbkapp.h>

#include <iterator>

#include "db/db_helpers.h"
#include "msg/msg_writer.h"

int fetch_value(const char* text, const char* value1, const char* value2) {
    trace_printf("\nFETCH_VALUE");
    prepare_set(text);
    trace_printf("\n  prepare_string is %s", prepare_string.text.c_str());
    zbk_prepare(&sqlca, kSlotValue, prepare_string.text.c_str(), prepare_string.length);
    if (sql_check("PE", sqlca, "00000", 1) != 0) return kValuePrepareFailed;

    fixed_text<18> v1, v2;
    v1.set(value1);
    v2.set(value2);
    zbk_value in[] = {char_value(v1), char_value(v2)};
    // The first empty value ends the parameter list: ("A", "B") binds two, ("A", "") one and ("",
    // "B") none. The query must hold as many markers as are bound.
    int n_in = v1.empty() ? 0 : (v2.empty() ? 1 : 2);
    if (open_cursor(kSlotValue, n_in == 0 ? nullptr : in, n_in) != 0) return kValueOpenFailed;
    int16_t value = 0;
    zbk_value out = small_value(value);
    // A query that yields no row fails here, because fetch_row does not accept "02000"; it is not
    // returned as 0.
    if (fetch_row(kSlotValue, &out, 1) != 0) return kValueFetchFailed;
    trace_printf("   --> Value found is %d.", value);
    if (close_cursor(kSlotValue) != 0) return kValueCloseFailed;
    return value;
}
