// The sqlca in its standard layout: tokens joined by 0xFF (line breaks and tabs made blanks) and
// cut to SQLERRMC's 70 bytes, SQLERRP blank-padded, SQLERRD(3) the rows affected, SQLWARN flags,
// SQLSTATE.
#include "api/sqlca.h"

#include <climits>
#include <cstring>
#include <string>

#include "session/rehearsal.h"

namespace zbk {

void fill_sqlca(sqlca* ca, const Outcome& o) {
    rehearsal::note_state(o.sqlstate);
    if (!ca) return;
    std::memset(ca, 0, sizeof *ca);
    std::memcpy(ca->sqlcaid, "SQLCA   ", sizeof ca->sqlcaid);
    ca->sqlcabc = static_cast<int32_t>(sizeof *ca);
    ca->sqlcode = o.sqlcode;

    std::string mc;
    for (size_t i = 0; i < o.tokens.size(); ++i) {
        if (i) mc += '\xFF';
        // A line break or tab in an engine's text would split the message that shows it.
        for (char c : o.tokens[i]) mc += c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
    }
    size_t n = mc.size() < sizeof ca->sqlerrmc ? mc.size() : sizeof ca->sqlerrmc;
    std::memcpy(ca->sqlerrmc, mc.data(), n);
    ca->sqlerrml = static_cast<int16_t>(n);

    std::string errp = o.errp.empty() ? "ZBK" : o.errp;
    std::memset(ca->sqlerrp, ' ', sizeof ca->sqlerrp);
    std::memcpy(ca->sqlerrp, errp.data(),
                errp.size() < sizeof ca->sqlerrp ? errp.size() : sizeof ca->sqlerrp);

    ca->sqlerrd[2] = o.rows > INT32_MAX ? INT32_MAX : static_cast<int32_t>(o.rows);

    std::memset(ca->sqlwarn, ' ', sizeof ca->sqlwarn);
    if (o.cut) ca->sqlwarn[1] = 'W';
    if (o.count_mismatch) ca->sqlwarn[3] = 'W';
    if (o.cut || o.count_mismatch) ca->sqlwarn[0] = 'W';

    std::string state = o.sqlstate;
    state.resize(sizeof ca->sqlstate, ' ');
    std::memcpy(ca->sqlstate, state.data(), sizeof ca->sqlstate);
}

}  // namespace zbk
