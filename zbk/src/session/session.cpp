// The session: statements translated, prepared into slots, run inside the unit of work, and
// their outcomes in the runtime's terms.
#include "session/session.h"

#include <cctype>

#include "common/outcome.h"
#include "common/registers.h"
#include "session/servers.h"
#include "session/translations.h"

namespace zbk {

namespace {

bool is_dml(sql::Kind k) {
    return k == sql::Kind::Insert || k == sql::Kind::Update || k == sql::Kind::Delete;
}

std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

const char* const kLostWork = " The unit of work was rolled back.";

}  // namespace

int char_length(const std::string& t) {
    if (t.size() < 7 || t.compare(0, 5, "CHAR(") != 0 || t.back() != ')') return -1;
    int n = 0;
    for (size_t i = 5; i + 1 < t.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(t[i])) || n > 100000) return -1;
        n = n * 10 + (t[i] - '0');
    }
    return n;
}

std::string fetched_text(const engine::Statement& st, int column) {
    std::string v = st.column_text(column);
    int n = char_length(st.column_decltype(column));
    if (n > 0 && v.size() < static_cast<size_t>(n))
        v.append(static_cast<size_t>(n) - v.size(), ' ');
    return v;
}

Outcome Session::open(const std::filesystem::path& instance, const std::string& server,
                      const std::string& user, const std::string& schema,
                      std::unique_ptr<Session>& out) {
    std::unique_ptr<Session> s(new Session());
    s->regs_.server = server;
    s->regs_.user = user;
    s->regs_.schema = schema;
    Outcome o = servers::open(instance, server, &s->regs_, s->conn_, s->info_);
    if (!o.ok()) return o;
    out = std::move(s);
    return o;
}

Outcome Session::open_as(const std::filesystem::path& instance, const std::string& server,
                         const std::string& user, const std::string& password,
                         std::unique_ptr<Session>& out) {
    std::unique_ptr<Session> s(new Session());
    s->regs_.server = server;
    s->regs_.user = user;
    s->regs_.schema = user;
    Outcome o = servers::open_as(instance, server, &s->regs_, password, s->conn_, s->info_);
    if (!o.ok()) return o;
    out = std::move(s);
    return o;
}

Session::~Session() {
    close_cursors();
    for (auto& s : slots_) s.st.reset();
    if (conn_) conn_->rollback();
}

bool Session::work_open() const {
    if (rehearsal_) return unit_open_;
    return conn_ && conn_->in_transaction();
}

namespace {

constexpr const char* kRehearsalSavepoint = "SAVEPOINT zbk_rehearsal";
constexpr const char* kRehearsalPoint = "zbk_rehearsal";
constexpr const char* kRehearsalAfter = "zbk_after";
constexpr const char* kRehearsalRelease = "RELEASE SAVEPOINT zbk_rehearsal";
constexpr const char* kRehearsalRollback = "ROLLBACK TO SAVEPOINT zbk_rehearsal";

Outcome rehearsal_lost(const std::string& server) {
    return failure("58004", {"the rehearsal's transaction at " + server + " has ended"},
                   "The rehearsal's transaction at server " + server +
                       " was ended by the engine; nothing was changed there.");
}

}  // namespace

Outcome Session::enter_rehearsal(WriteObserver* observer) {
    engine::Error err;
    if (!conn_->in_transaction() && !conn_->begin(err)) return engine_failure(err);
    if (!conn_->exec(kRehearsalSavepoint, err)) return engine_failure(err);
    rehearsal_ = true;
    unit_open_ = false;
    reset_point();
    observer_ = observer;
    return Outcome{};
}

void Session::drop_statements() {
    close_cursors();
    for (auto& s : slots_) s = Slot{};
}

Outcome Session::rename(const std::string& server, const std::string& user) {
    regs_.server = info_.name = server;
    regs_.user = regs_.schema = user;
    if (conn_->dialect() != sql::Dialect::Postgres) return Outcome{};
    // PostgreSQL keeps the registers in settings, which a rollback to a savepoint taken before
    // them would take back: no work is open at a CONNECT, so the savepoint is taken anew after.
    Outcome o = run_statement(*conn_,
                              "SELECT set_config('zbk.server', $1, false), set_config('zbk.user', "
                              "$2, false), set_config('zbk.schema', $3, false)",
                              {server, user, user});
    engine::Error err;
    if (o.ok() && rehearsal_ &&
        (!conn_->exec(kRehearsalRelease, err) || !conn_->exec(kRehearsalSavepoint, err)))
        o = from_engine(err);
    reset_point();
    return o;
}

Session::Slot* Session::slot_at(int slot) {
    if (slot < 0 || slot > kSlots) return nullptr;
    return &slots_[static_cast<size_t>(slot)];
}

std::string Session::slot_text(int slot) const {
    if (slot < 0 || slot > kSlots) return "";
    return slots_[static_cast<size_t>(slot)].text;
}

bool Session::slot_is_query(int slot) const {
    if (slot < 0 || slot > kSlots) return false;
    const Slot& s = slots_[static_cast<size_t>(slot)];
    return s.st && s.kind == sql::Kind::Select;
}

std::vector<std::string> Session::column_names(int slot) const {
    std::vector<std::string> names;
    if (slot < 0 || slot > kSlots || !slots_[static_cast<size_t>(slot)].st) return names;
    const engine::Statement& st = *slots_[static_cast<size_t>(slot)].st;
    for (int i = 0; i < st.column_count(); ++i) names.push_back(st.column_name(i));
    return names;
}

void Session::close_cursors() {
    for (auto& s : slots_) {
        if (s.open && s.st) s.st->reset();
        s.open = s.row_ready = s.at_end = false;
    }
}

// An engine's failure in the runtime's terms. A lock wait that ran out on a SQLite file names
// the server: the file is the whole server, held by another program.
Outcome Session::engine_failure(const engine::Error& e) const {
    if (e.sqlstate != "57033" || conn_->dialect() != sql::Dialect::Sqlite) return from_engine(e);
    return failure("57033", {info_.name, e.message},
                   "Server " + info_.name + " is busy: another program holds it past the lock " +
                       "wait of " + std::to_string(engine::lock_timeout_ms()) + " ms (" +
                       e.message + ").");
}

// Rehearsal on PostgreSQL, where every savepoint that ends costs more the more the rehearsal's
// one transaction holds: rather than a savepoint around each statement, a failing statement goes
// back to the last point taken after the last change, which loses nothing but what was read
// since. The point moves forward (one savepoint) before the first statement after a change; a
// cursor opened since the point would be lost with it, so while one is open each statement
// takes its own savepoint again.
void Session::guard() {
    if (!rehearsal_ || conn_->dialect() != sql::Dialect::Postgres) return;
    if (point_dirty_) {
        engine::Error err;
        const bool nested = point_ == kRehearsalAfter;
        if (!conn_->exec(nested ? "RELEASE SAVEPOINT zbk_after; SAVEPOINT zbk_after"
                                : "SAVEPOINT zbk_after",
                         err)) {
            conn_->set_failure_savepoint(nullptr);
            return;
        }
        point_ = kRehearsalAfter;
        point_dirty_ = false;
        ++point_epoch_;
    }
    bool cursor_after = false;
    for (const auto& s : slots_) cursor_after = cursor_after || (s.open && s.epoch == point_epoch_);
    conn_->set_failure_savepoint(cursor_after ? nullptr : point_);
}

// At the start of a unit of work the point is the rehearsal's savepoint itself.
void Session::reset_point() {
    point_ = kRehearsalPoint;
    point_dirty_ = false;
    ++point_epoch_;
    if (rehearsal_ && conn_->dialect() == sql::Dialect::Postgres)
        conn_->set_failure_savepoint(point_);
}

Outcome Session::begin_work() {
    if (rehearsal_) {
        // Outside the rehearsal's transaction a statement would commit on its own.
        if (!conn_->in_transaction()) return rehearsal_lost(info_.name);
        unit_open_ = true;
        return Outcome{};
    }
    if (conn_->in_transaction()) return Outcome{};
    engine::Error err;
    if (!(reader_ ? conn_->begin_reading(err) : conn_->begin(err))) return engine_failure(err);
    return Outcome{};
}

// A failed step: the statement undid itself; when the engine ended the whole unit of work on
// its own (some I/O and memory errors do), the cursors are gone too and the message says so.
Outcome Session::step_failed(const engine::Error& e) {
    Outcome o = engine_failure(e);
    if (!conn_->in_transaction()) {
        close_cursors();
        o.message += kLostWork;
    }
    return o;
}

Outcome Session::translate(std::string_view text, sql::Translation& t) const {
    sql::Context ctx;
    ctx.default_schema = regs_.schema;
    ctx.dialect = conn_->dialect();
    t = kept_translation(text, ctx);
    if (t.ok) return Outcome{};
    Outcome o = failure(t.sqlstate.empty() ? "42601" : t.sqlstate, {t.token}, t.message);
    if (t.sqlcode) o.sqlcode = t.sqlcode;
    return o;
}

Outcome Session::prepare_into(Slot& s, std::string_view text, const sql::Translation& t,
                              bool once) {
    Outcome o = begin_work();
    if (!o.ok()) return o;
    guard();
    engine::Error err;
    if (t.kind == sql::Kind::CreateTable || t.kind == sql::Kind::CreateView) {
        // A new table or view may make its schema first.
        point_dirty_ = true;
        if (!conn_->ensure_schema(t.object.substr(0, t.object.find('.')), err))
            return engine_failure(err);
    }
    auto st = once ? conn_->prepare_once(t.sqlite, err) : conn_->prepare(t.sqlite, err);
    if (!st) return engine_failure(err);
    if (s.open && s.st) s.st->reset();
    s = Slot{};
    s.text = std::string(text);
    s.kind = t.kind;
    s.object = t.object;
    s.view_query = t.view_query;
    s.view_columns = t.view_columns;
    s.params = st->param_count();
    s.st = std::move(st);
    return Outcome{};
}

Outcome Session::prepare(int slot, std::string_view text) {
    Slot* s = slot_at(slot);
    if (!s || slot == 0) return failure("26501", {std::to_string(slot)});
    sql::Translation t;
    Outcome o = translate(text, t);
    if (!o.ok()) return o;
    return prepare_into(*s, text, t);
}

Outcome Session::bind(Slot& s, const std::vector<InValue>& in) {
    if (static_cast<int>(in.size()) != s.params)
        return failure("07001", {std::to_string(in.size()), std::to_string(s.params)});
    s.st->clear_bindings();
    for (size_t i = 0; i < in.size(); ++i) {
        int k = static_cast<int>(i);
        switch (in[i].kind) {
            case InValue::Kind::Null: s.st->bind_null(k); break;
            case InValue::Kind::Int: s.st->bind_int(k, in[i].i); break;
            case InValue::Kind::Text: s.st->bind_text(k, in[i].s); break;
            case InValue::Kind::Bytes: s.st->bind_bytes(k, in[i].s); break;
        }
    }
    return Outcome{};
}

Outcome Session::run_steps(Slot& s) {
    for (;;) {
        engine::Step r = s.st->step();
        if (r == engine::Step::Row) continue;
        if (r == engine::Step::Failed) return step_failed(s.st->error());
        break;
    }
    s.st->reset();
    return Outcome{};
}

// A new view must be readable: SQLite takes CREATE VIEW over a missing table or column without a
// word, the servers refuse it. Its query is tried first on its own, because reading the view
// itself makes SQLite keep the view's columns, and then the next DROP of the connection walks
// every table of the schema to forget them. A query that fails, or that gives another number of
// columns than the view names, is tried through the view, for the view's own error.
Outcome Session::check_view(const Slot& s) {
    engine::Error err;
    if (!s.view_query.empty()) {
        auto query = conn_->prepare(s.view_query, err);
        if (query && (s.view_columns == 0 || query->column_count() == s.view_columns))
            return Outcome{};
    }
    auto probe = conn_->prepare("SELECT * FROM " + quoted(s.object), err);
    if (probe) return Outcome{};
    return engine_failure(err);
}

Outcome Session::run(Slot& s, const std::vector<InValue>& in) {
    if (s.kind == sql::Kind::Select)
        return failure("07003", {"", "a SELECT is run with OPEN and FETCH"});
    Outcome o = bind(s, in);
    if (!o.ok()) return o;
    o = begin_work();
    if (!o.ok()) return o;
    guard();
    if (observer_ && s.kind != sql::Kind::Select) observer_->before_write(*this, s.kind, s.object);
    regs_.statement_time_us = clock_now_us();
    // Only SQLite takes a view it cannot read.
    bool view = s.kind == sql::Kind::CreateView && conn_->dialect() == sql::Dialect::Sqlite;
    engine::Error err;
    if (view && !conn_->exec("SAVEPOINT zbk_view", err)) return engine_failure(err);
    o = run_steps(s);
    if (o.ok()) point_dirty_ = true;
    // PostgreSQL names the object of a failed definition without its schema.
    if (!o.ok() && !o.tokens.empty() && conn_->dialect() == sql::Dialect::Postgres &&
        s.object.size() > o.tokens[0].size() && o.tokens[0].find('.') == std::string::npos &&
        s.object.compare(s.object.size() - o.tokens[0].size() - 1, std::string::npos,
                         "." + o.tokens[0]) == 0)
        o.tokens[0] = s.object;
    if (view && conn_->in_transaction()) {
        if (o.ok()) o = check_view(s);
        if (!o.ok()) conn_->exec("ROLLBACK TO zbk_view", err);
        conn_->exec("RELEASE zbk_view", err);
    }
    if (!o.ok()) return o;
    if (is_dml(s.kind)) {
        o.rows = conn_->changes();
        if (o.rows == 0) {
            Outcome none = no_row();
            return none;
        }
    }
    return o;
}

Outcome Session::execute(int slot, const std::vector<InValue>& in) {
    Slot* s = slot_at(slot);
    if (!s || !s->st) return failure("26501", {std::to_string(slot)});
    Outcome o = run(*s, in);
    if (o.sqlstate == "07003") o = failure("07003", {std::to_string(slot), "it is a SELECT"});
    return o;
}

Outcome Session::execute_immediate(std::string_view text) {
    sql::Translation t;
    Outcome o = translate(text, t);
    if (!o.ok()) return o;
    if (t.kind == sql::Kind::Select)
        return failure("07003", {"-", "EXECUTE IMMEDIATE of a SELECT"});
    if (t.param_count > 0)
        return failure("07001", {"0", std::to_string(t.param_count)},
                       "EXECUTE IMMEDIATE takes no parameter markers.");
    Slot tmp;
    o = prepare_into(tmp, text, t, true);
    if (!o.ok()) return o;
    return run(tmp, {});
}

Outcome Session::open_cursor(int slot, const std::vector<InValue>& in) {
    Slot* s = slot_at(slot);
    if (!s || !s->st) return failure("26501", {std::to_string(slot)});
    if (s->kind != sql::Kind::Select)
        return failure("07003", {std::to_string(slot), "only a SELECT has a cursor"});
    if (s->open) return failure("24502", {std::to_string(slot)});
    Outcome o = bind(*s, in);
    if (!o.ok()) return o;
    o = begin_work();
    if (!o.ok()) return o;
    s->clock = regs_.statement_time_us = clock_now_us();
    guard();
    engine::Step r = s->st->step();
    if (r == engine::Step::Failed) return step_failed(s->st->error());
    s->open = true;
    s->epoch = point_epoch_;
    s->row_ready = r == engine::Step::Row;
    s->at_end = r == engine::Step::Done;
    return Outcome{};
}

Outcome Session::fetch(int slot, const engine::Statement*& row) {
    row = nullptr;
    Slot* s = slot_at(slot);
    if (!s || !s->st || !s->open) return failure("24501", {std::to_string(slot)});
    if (s->row_ready) {
        s->row_ready = false;
        row = s->st.get();
        return Outcome{};
    }
    if (s->at_end) return no_row();
    regs_.statement_time_us = s->clock;
    guard();
    engine::Step r = s->st->step();
    if (r == engine::Step::Failed) return step_failed(s->st->error());
    if (r == engine::Step::Done) {
        s->at_end = true;
        return no_row();
    }
    row = s->st.get();
    return Outcome{};
}

Outcome Session::close_cursor(int slot) {
    Slot* s = slot_at(slot);
    if (!s || !s->st || !s->open) return failure("24501", {std::to_string(slot)});
    s->open = s->row_ready = s->at_end = false;
    engine::Error err;
    if (!s->st->close(err)) return engine_failure(err);
    return Outcome{};
}

// A success only when the engine confirmed the COMMIT: a connection that ended inside the unit
// of work still has it open, so its COMMIT fails with the connection's cause.
Outcome Session::commit() {
    close_cursors();
    engine::Error err;
    if (rehearsal_) {
        if (!unit_open_) return Outcome{};
        if (!conn_->in_transaction()) return rehearsal_lost(info_.name);
        if (!conn_->exec(kRehearsalRelease, err) || !conn_->exec(kRehearsalSavepoint, err))
            return from_engine(err);
        unit_open_ = false;
        reset_point();
        return Outcome{};
    }
    if (!conn_->in_transaction()) return Outcome{};
    if (conn_->commit(err)) return Outcome{};
    Outcome o = engine_failure(err);
    // Whether the work of an unknown outcome was kept, only the server knows.
    if (o.sqlstate != "08007" && !conn_->in_transaction()) o.message += kLostWork;
    return o;
}

Outcome Session::make_durable() {
    engine::Error err;
    if (conn_->make_durable(err)) return Outcome{};
    return engine_failure(err);
}

void Session::rollback() {
    close_cursors();
    if (rehearsal_) {
        engine::Error err;
        if (conn_->in_transaction()) conn_->exec(kRehearsalRollback, err);
        unit_open_ = false;
        reset_point();
        return;
    }
    conn_->rollback();
}

}  // namespace zbk
