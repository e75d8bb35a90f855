// An engine's errors as outcomes, and the one-statement runs of the servers' own set-up.
#include "common/outcome.h"

namespace zbk {

Outcome run_statement(engine::Connection& conn, const std::string& sql,
                      std::initializer_list<std::string> params, std::string* row, bool* found) {
    engine::Error err;
    auto st = conn.prepare(sql, err);
    if (!st) return from_engine(err);
    int i = 0;
    for (const auto& p : params) st->bind_text(i++, p);
    engine::Step s = st->step();
    if (s == engine::Step::Failed) return from_engine(st->error());
    if (found) *found = s == engine::Step::Row;
    if (row && s == engine::Step::Row) *row = st->column_text(0);
    return Outcome{};
}

Outcome from_engine(const engine::Error& e) {
    if (e.sqlstate == "58004") return failure("58004", {e.message}, e.message);
    return failure(e.sqlstate, {e.token});
}

}  // namespace zbk
