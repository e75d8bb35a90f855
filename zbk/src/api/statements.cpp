// The statement operations of the embedded-SQL interface: PREPARE, EXECUTE, EXECUTE IMMEDIATE,
// OPEN, FETCH, CLOSE, COMMIT, ROLLBACK on the process's connection. Each first offers itself to
// the fault rules, then needs a connection (08003).
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "api/hostvalues.h"
#include "api/process.h"
#include "api/sqlca.h"
#include "common/faults.h"
#include "common/interrupt.h"
#include "common/stats.h"
#include "zbk/zbkapp.h"

namespace zbk {

namespace {

// A negative length means the text is NUL-terminated; otherwise the length is an upper limit and
// an earlier NUL still ends the text, so "COMMIT" with length 20 gives 6 characters. The view
// points into the caller's buffer, which must stay unchanged while it is used.
std::string_view text_of(const char* text, int length) {
    if (!text) return {};
    size_t n = length < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(length));
    return std::string_view(text, n);
}

// This runs before start() has checked for a connection, so it has to cope with having none.
std::string slot_text(int slot) {
    Session* s = process().session.get();
    return s ? s->slot_text(slot) : std::string();
}

// The fault rules first (with the operation's statement text), then the connection.
Session* start(sqlca* ca, faults::Op op, std::string_view text) {
    // An injected fault takes precedence over 08003 and is reported even without a connection.
    // When start() returns null the sqlca is already filled, and the caller must leave it alone.
    if (auto st = faults::check(op, text)) {
        fill_sqlca(ca, failure(*st, {"injected"}, "Injected fault."));
        return nullptr;
    }
    Session* s = process().session.get();
    if (!s) fill_sqlca(ca, failure("08003"));
    return s;
}

}  // namespace

}  // namespace zbk

using namespace zbk;

extern "C" void zbk_prepare(struct sqlca* ca, int slot, const char* text, int length) {
    // Counted before any check, so refused calls count as well.
    stats::count(stats::Op::Prepare);
    std::string_view t = text_of(text, length);
    if (Session* s = start(ca, faults::Op::Prepare, t)) {
        // The slot is checked after start(), so an injected fault or a lacking connection is
        // reported ahead of a bad slot.
        if (slot < 1 || slot > ZBK_MAX_SLOT)
            return fill_sqlca(ca, failure("26501", {std::to_string(slot)}));
        fill_sqlca(ca, s->prepare(slot, t));
    }
}

extern "C" void zbk_execute(struct sqlca* ca, int slot, const struct zbk_value* in, int n_in) {
    stats::count(stats::Op::Execute);
    if (Session* s = start(ca, faults::Op::Execute, slot_text(slot))) {
        std::vector<InValue> values;
        // Inputs are read before the slot is checked: an unknown host value kind with slot 0 gives
        // 07006, not 26501.
        Outcome o = read_inputs(in, n_in, values);
        if (o.ok() && (slot < 1 || slot > ZBK_MAX_SLOT))
            o = failure("26501", {std::to_string(slot)});
        if (o.ok()) o = s->execute(slot, values);
        // Rows are counted only for a statement that succeeded.
        if (o.ok()) stats::rows_written(o.rows);
        fill_sqlca(ca, o);
    }
}

extern "C" void zbk_execute_immediate(struct sqlca* ca, const char* text, int length) {
    stats::count(stats::Op::Immediate);
    std::string_view t = text_of(text, length);
    if (Session* s = start(ca, faults::Op::Immediate, t)) {
        Outcome o = s->execute_immediate(t);
        if (o.ok()) stats::rows_written(o.rows);
        fill_sqlca(ca, o);
    }
}

extern "C" void zbk_open(struct sqlca* ca, int slot, const struct zbk_value* in, int n_in) {
    stats::count(stats::Op::Open);
    if (Session* s = start(ca, faults::Op::Open, slot_text(slot))) {
        std::vector<InValue> values;
        Outcome o = read_inputs(in, n_in, values);
        // As in zbk_execute, the cursor is opened only once both the inputs and the slot have
        // passed.
        if (o.ok() && (slot < 1 || slot > ZBK_MAX_SLOT))
            o = failure("26501", {std::to_string(slot)});
        if (o.ok()) o = s->open_cursor(slot, values);
        fill_sqlca(ca, o);
    }
}

extern "C" void zbk_fetch(struct sqlca* ca, int slot, const struct zbk_value* out, int n_out) {
    stats::count(stats::Op::Fetch);
    if (Session* s = start(ca, faults::Op::Fetch, slot_text(slot))) {
        // A bad slot counts as a cursor that is not open, hence 24501 here and in zbk_close, where
        // PREPARE, EXECUTE and OPEN give 26501.
        if (slot < 1 || slot > ZBK_MAX_SLOT)
            return fill_sqlca(ca, failure("24501", {std::to_string(slot)}));
        const engine::Statement* row = nullptr;
        Outcome o = s->fetch(slot, row);
        // Without a row the host values stay untouched and the session's outcome goes to the sqlca
        // as it is. With a row, write_row's outcome replaces it, so a conversion failure becomes
        // the result of the FETCH.
        if (o.ok() && row) {
            o = write_row(*row, out, n_out);
            // Ends up in SQLERRD(3) as the one row fetched.
            if (o.ok()) o.rows = 1;
        }
        fill_sqlca(ca, o);
    }
}

extern "C" void zbk_close(struct sqlca* ca, int slot) {
    stats::count(stats::Op::Close);
    if (Session* s = start(ca, faults::Op::Close, slot_text(slot))) {
        if (slot < 1 || slot > ZBK_MAX_SLOT)
            return fill_sqlca(ca, failure("24501", {std::to_string(slot)}));
        fill_sqlca(ca, s->close_cursor(slot));
    }
}

extern "C" void zbk_commit(struct sqlca* ca) {
    stats::count(stats::Op::Commit);
    if (Session* s = start(ca, faults::Op::Commit, "COMMIT")) fill_sqlca(ca, s->commit());
}

// This does not go through start(), which would consult the fault rules. The interruption is
// marked as answered before the connection is looked up, so that happens even when the call then
// ends in 08003.
extern "C" void zbk_rollback(struct sqlca* ca) {
    stats::count(stats::Op::Rollback);
    // The program's rollback after an interruption is its answer to it.
    interrupt::acted_on();
    // Fault rules never touch ROLLBACK; it fails only for want of a connection.
    Session* s = process().session.get();
    if (!s) return fill_sqlca(ca, failure("08003"));
    s->rollback();
    fill_sqlca(ca, Outcome{});
}
