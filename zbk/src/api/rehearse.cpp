// The rehearsal's operations of the embedded-SQL interface: its begin before the process's first
// connection, and its end, which compares and rolls back every server (session/rehearsal.h).
#include "api/process.h"
#include "api/sqlca.h"
#include "session/rehearsal.h"
#include "zbk/zbkapp.h"

using namespace zbk;

extern "C" void zbk_rehearse_begin(struct sqlca* ca) {
    fill_sqlca(ca, rehearsal::begin(process().session != nullptr));
}

extern "C" void zbk_rehearse_end(struct sqlca* ca, const struct zbk_rehearsal_sink* sink) {
    fill_sqlca(ca, rehearsal::end(sink, process().session));
}
