// imp_connect: the query of the connection the environment provides, which yields the user id
// and the local server name.
#include <cstring>

#include "db/db_session.h"
#include "msg/msg_writer.h"

namespace {

constexpr unsigned char kTokenSep = 0xFF;
constexpr size_t kTokenWidth = 8;

// Token `index` (0-based) of the first `len` bytes of `mc`: from its first byte to the first
// blank or separator, the end of the text, or 8 characters. False when absent: the separator
// in front of it is missing or is the last byte of the text.
bool token(const char* mc, size_t len, int index, fixed_text<kTokenWidth>& out) {
    size_t pos = 0;
    for (int seen = 0; seen < index; ++seen) {
        const void* sep = memchr(mc + pos, kTokenSep, len - pos);
        if (sep == nullptr) return false;
        pos = static_cast<size_t>(static_cast<const char*>(sep) - mc) + 1;
        if (pos >= len) return false;
    }
    size_t end = pos;
    while (end < len && end - pos < kTokenWidth && mc[end] != ' ' &&
           static_cast<unsigned char>(mc[end]) != kTokenSep)
        ++end;
    out.set(mc + pos, end - pos);
    return true;
}

}  // namespace

int imp_connect() {
    trace_printf("\nIMP_CONNECT");
    zbk_connect_query(&sqlca);
    if (sql_check("CN", sqlca, "00000", 1) != 0) return kFirstContactFailed;

    size_t len = sqlca.sqlerrml < 0 ? 0 : static_cast<size_t>(sqlca.sqlerrml);
    if (len > sizeof sqlca.sqlerrmc) len = sizeof sqlca.sqlerrmc;
    fixed_text<kTokenWidth> value;
    if (token(sqlca.sqlerrmc, len, 2, value)) {
        connection.userid.set(value);
        trace_printf("\n  The userid is %s.", connection.userid.c_str());
    }
    if (token(sqlca.sqlerrmc, len, 3, value)) {
        connection.local_srvr.set(value);
        connection.current_server.set(connection.local_srvr);
        trace_printf("\n  The local_srvr is %s.", connection.local_srvr.c_str());
    }
    return 0;
}
