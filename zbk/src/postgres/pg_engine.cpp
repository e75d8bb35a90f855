// The PostgreSQL backend of the engine interface, over libpq. Statements are prepared on the
// server once per text and connection and kept in a cache; a query's rows are read whole when it
// is opened and kept by the client (a text whose result once passed kWholeRows rows runs as a
// server-side cursor fetched in batches instead), so that several may be open at once on the one
// connection. Inside a unit of work every statement that reaches the server runs under a
// savepoint, so that a failing one undoes only itself, as on SQLite. What needs no answer of its
// own (BEGIN, CLOSE of a cursor, DEALLOCATE, the ROLLBACK TO after a failure) travels with the
// next request. Timestamps and times travel in the dialect's text forms on the runtime's side and
// in PostgreSQL's on the server's.
#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/engine.h"
#include "common/interrupt.h"
#include "common/stats.h"
#include "pg_dialect.h"
#include "postgres/pg_engine.h"
#include "postgres/pg_errors.h"

namespace zbk::engine {

namespace {

// Type OIDs of PostgreSQL's built-in types the runtime converts or describes.
constexpr Oid kBool = 16, kBytea = 17, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23,
              kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kTime = 1083,
              kTimestamp = 1114, kTimestamptz = 1184, kNumeric = 1700;

// Rows a cursor fetches at a time.
constexpr int kBatch = 256;
// A query's result up to this many rows is read whole at OPEN; a text whose result once was
// larger runs as a cursor from then on, so that a large result is held a batch at a time.
constexpr int kWholeRows = 20000;
// Statements a connection keeps prepared. A text enters on probation; a PREPARE of it while it
// is kept makes it a regular. Beyond each share the least recently prepared goes, deallocated as
// soon as no statement uses it. PostgreSQL walks every statement a session keeps prepared at
// each invalidation a definition sends, so the texts prepared once (one per table) are kept few.
constexpr size_t kProbation = 32;
constexpr size_t kRegulars = 224;

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

bool ok_result(const PGresult* r) {
    if (!r) return false;
    ExecStatusType s = PQresultStatus(r);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

// PostgreSQL's timestamp text (YYYY-MM-DD HH:MM:SS[.f...]) in the dialect's form with six
// fraction digits; a value outside that shape (BC, infinity) is handed out as it is.
std::string timestamp_from_pg(const char* v) {
    std::string s(v);
    if (s.size() < 19 || s[10] != ' ' || s[13] != ':' || s[16] != ':') return s;
    std::string frac = s.size() > 20 && s[19] == '.' ? s.substr(20) : "";
    if (frac.size() > 6) return s;
    frac.append(6 - frac.size(), '0');
    return s.substr(0, 10) + "-" + s.substr(11, 2) + "." + s.substr(14, 2) + "." + s.substr(17, 2) +
           "." + frac;
}

// HH:MM:SS as HH.MM.SS.
std::string time_from_pg(const char* v) {
    std::string s(v);
    if (s.size() >= 8 && s[2] == ':' && s[5] == ':') {
        s = s.substr(0, 8);
        s[2] = s[5] = '.';
    }
    return s;
}

bool time_to_pg(std::string& s) {
    if (s.size() != 8 || s[2] != '.' || s[5] != '.') return false;
    for (size_t i : {0, 1, 3, 4, 6, 7})
        if (s[i] < '0' || s[i] > '9') return false;
    s[2] = s[5] = ':';
    return true;
}

std::string bytes_from_hex(const char* v) {
    std::string out;
    if (std::strncmp(v, "\\x", 2) != 0) return v;
    auto nib = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (const char* p = v + 2; p[0] && p[1]; p += 2)
        out += static_cast<char>(nib(p[0]) * 16 + nib(p[1]));
    return out;
}

class PgConnection;

struct Column {
    std::string name;
    Oid type = 0;
    int mod = -1;
};

// A statement prepared on the server, shared by the statements of its text. `name` is empty for
// a one-shot statement (EXECUTE IMMEDIATE), which is parsed and run in one request.
struct Prepared {
    std::string name;
    std::string sql;
    std::vector<Oid> param_types;
    std::vector<Column> columns;
    bool big = false;      // a result of this text passed kWholeRows rows
    bool cached = false;   // in the connection's cache; else deallocated when its last user ends
    bool regular = false;  // prepared again while kept
    std::list<Prepared*>::iterator at;  // its place in the cache's list, while cached
};
using PreparedPtr = std::shared_ptr<Prepared>;

class PgStatement final : public Statement {
public:
    PgStatement(PgConnection& conn, PreparedPtr prepared);
    ~PgStatement() override;

    int param_count() const override { return static_cast<int>(param_types_.size()); }
    void bind_null(int i) override { params_.at(static_cast<size_t>(i)) = Param{}; }
    void bind_int(int i, int64_t v) override {
        params_.at(static_cast<size_t>(i)) = Param{std::to_string(v), false, true};
    }
    void bind_text(int i, std::string_view v) override {
        params_.at(static_cast<size_t>(i)) = Param{std::string(v), false, true};
    }
    void bind_bytes(int i, std::string_view v) override {
        params_.at(static_cast<size_t>(i)) = Param{std::string(v), true, true};
    }
    void clear_bindings() override {
        for (auto& p : params_) p = Param{};
    }

    Step step() override;
    const Error& error() const override { return error_; }
    void reset() override { close_cursor(nullptr); }
    bool close(Error& err) override { return close_cursor(&err); }
    bool read_only() const override { return is_query(); }

    int column_count() const override { return static_cast<int>(columns_.size()); }
    std::string column_name(int i) const override { return col(i).name; }
    std::string column_decltype(int i) const override;
    ColumnType column_type(int i) const override;
    int64_t column_int(int i) const override { return std::strtoll(value(i), nullptr, 10); }
    double column_float(int i) const override { return std::strtod(value(i), nullptr); }
    std::string column_text(int i) const override;
    std::string column_bytes(int i) const override;

private:
    struct Param {
        std::string value;
        bool bytes = false;
        bool set = false;
    };
    bool is_query() const { return !columns_.empty(); }
    const Column& col(int i) const { return columns_.at(static_cast<size_t>(i)); }
    const char* value(int i) const { return batch_ ? PQgetvalue(batch_.get(), row_, i) : ""; }
    bool null_at(int i) const { return !batch_ || PQgetisnull(batch_.get(), row_, i); }
    // The bound values in PostgreSQL's forms; false with error_ set (22007) when one is malformed.
    bool convert_params(std::vector<std::string>& values, std::vector<const char*>& ptrs,
                        std::vector<int>& lengths, std::vector<int>& formats);
    Step fetch_batch();
    Step batch_ready();
    std::string fetch_text() const;
    bool close_cursor(Error* err);
    Step fail(const Error& e) {
        error_ = e;
        return Step::Failed;
    }

    PgConnection& conn_;
    PreparedPtr prepared_;
    std::string name_;
    std::string sql_;
    std::vector<Oid> param_types_;
    std::vector<Param> params_;
    std::vector<Column> columns_;
    Error error_;

    // The cursor of a query.
    std::string cursor_;
    bool declared_ = false;
    uint64_t generation_ = 0;  // the connection's unit of work the cursor belongs to
    Result batch_;
    int row_ = -1;
    bool last_batch_ = false;
};

class PgConnection final : public Connection {
public:
    explicit PgConnection(PGconn* c) : c_(c) {
        // Notices (a grant already given, ...) are no business of the runtime's users; an error
        // that arrives while no request is open (the server ending the session) comes as one,
        // and is kept as the reason of the loss.
        PQsetNoticeReceiver(
            c_,
            [](void* self, const PGresult* r) {
                auto* conn = static_cast<PgConnection*>(self);
                if (pg_fatal(r) && conn->fatal_.empty()) conn->fatal_ = pg_reason(r, "");
            },
            this);
        cancel_.c = PQgetCancel(c_);
        interrupt::watch(&cancel_);
    }
    ~PgConnection() override {
        interrupt::unwatch(&cancel_);
        rollback();
        Error ignored;
        make_durable(ignored);
        PQfreeCancel(cancel_.c);
        PQfinish(c_);
    }

    PGconn* raw() { return c_; }
    uint64_t generation() const { return generation_; }
    std::string next_name(const char* prefix) { return prefix + std::to_string(++counter_); }
    void set_changes(int64_t n) { changes_ = n; }
    // The unit of work changed something: its commit needs a durable point later. A definition
    // also ends the cached statements that name the object it drops or alters.
    void note_write(const std::string& sql) {
        wrote_ = true;
        after_definition(sql);
    }
    // The socket has closed, or the server has said that it ends the session.
    bool gone() const { return PQstatus(c_) == CONNECTION_BAD || !fatal_.empty(); }

    // The error of a failed request. Once the server or the socket has ended the connection it
    // is 08006 with the first reason given, the server's own (its FATAL message) before libpq's,
    // and every later request fails with that same reason: libpq's "no connection to the
    // server" of the requests after it says nothing.
    Error failure(const PGresult* r) {
        if (!gone()) return map_pg_error(r, PQerrorMessage(c_));
        if (lost_.empty()) {
            if (!fatal_.empty())
                lost_ = fatal_;
            else if (pg_fatal(r) || (r && !PQresultErrorField(r, PG_DIAG_SQLSTATE)))
                lost_ = pg_reason(r, PQerrorMessage(c_));
            else
                lost_ = libpq_text(PQerrorMessage(c_));
            if (lost_.empty()) lost_ = "the connection to the server was lost";
        }
        return Error{"08006", lost_, lost_};
    }

    // Sends the `queries` requests of `send` (PQsend... calls) in one pipeline, under a savepoint
    // when a unit of work is open, after what waits for the next request (below): one round
    // trip. On failure the savepoint's rollback waits for the next request, so the unit of work
    // stays usable. Returns the result of the last request, or null with `err` set. Any request
    // of the pipeline that fails (what waited, the savepoint, its release) fails the whole, with
    // the first failure's reason.
    Result guarded(const std::function<bool()>& send, int queries, Error& err) {
        if (gone() || !PQenterPipelineMode(c_)) {
            err = failure(nullptr);
            return nullptr;
        }
        const bool in_tx = in_transaction();
        const bool in_work = in_tx && failure_savepoint_.empty();
        const int begin_at = begin_pending_ ? (undo_pending_ ? 2 : 0) : -1;
        std::vector<std::string> before = take_pending();
        if (in_work) before.push_back("SAVEPOINT zbk_stmt");
        bool sent = true;
        for (const auto& sql : before) sent = sent && send_simple(sql.c_str());
        sent = sent && send() && (!in_work || send_simple("RELEASE SAVEPOINT zbk_stmt"));
        // A request that could not be queued has said why; later ones would only add "no
        // connection to the server".
        std::string unsent = sent ? "" : libpq_text(PQerrorMessage(c_));
        sent = PQpipelineSync(c_) && sent;
        stats::round_trip();
        // Requests in order: what waited, the savepoint, the caller's, the release.
        const int last = static_cast<int>(before.size()) + queries - 1;
        Result wanted, failed;
        int index = 0;
        bool after_null = false;
        for (;;) {
            PGresult* raw = PQgetResult(c_);
            if (!raw) {
                // Two in a row: nothing is pending any more (a broken connection).
                if (after_null || gone()) break;
                after_null = true;
                ++index;
                continue;
            }
            after_null = false;
            Result r(raw);
            ExecStatusType s = PQresultStatus(raw);
            if (s == PGRES_PIPELINE_SYNC) break;
            // The unit of work is open once the server has confirmed its BEGIN, even if the
            // connection ends later in the pipeline.
            if (index == begin_at && s == PGRES_COMMAND_OK) work_ = true;
            if (s == PGRES_FATAL_ERROR && !failed)
                failed = std::move(r);
            else if (index == last)
                wanted = std::move(r);
        }
        PQexitPipelineMode(c_);
        if (!gone()) work_ = server_in_transaction();
        if (sent && !failed && wanted && !gone()) return wanted;
        if (!failed && !unsent.empty() && !gone()) {
            err = map_pg_error(nullptr, unsent);
        } else {
            err = failure(failed.get());
        }
        if (gone()) return nullptr;
        if (in_work && PQtransactionStatus(c_) == PQTRANS_INERROR)
            undo_pending_ = true;
        else if (in_tx && !failure_savepoint_.empty()) {
            stats::round_trip();
            PQclear(PQexec(c_, ("ROLLBACK TO SAVEPOINT " + failure_savepoint_).c_str()));
        }
        return nullptr;
    }

    void set_failure_savepoint(const char* savepoint) override {
        failure_savepoint_ = savepoint ? savepoint : "";
    }

    // A statement no longer used, deallocated with the next request.
    void drop_statement(std::string name) { dropped_.push_back(std::move(name)); }
    // A cursor no longer read, closed with the next request of its unit of work.
    void close_cursor(std::string name) {
        if (in_transaction()) closing_.push_back("CLOSE " + name);
    }

    std::unique_ptr<Statement> prepare(std::string_view sql, Error& err) override {
        // A connection known to have ended fails every request, also those that need no round
        // trip of their own.
        if (broken(err)) return nullptr;
        std::string text(sql);
        if (PreparedPtr kept = kept_statement(text))
            return std::make_unique<PgStatement>(*this, kept);
        std::string name = next_name("zbk_s");
        Result described = guarded(
            [&] {
                return PQsendPrepare(c_, name.c_str(), text.c_str(), 0, nullptr) &&
                       PQsendDescribePrepared(c_, name.c_str());
            },
            2, err);
        if (!described) return nullptr;
        auto p = std::make_shared<Prepared>();
        p->name = name;
        p->sql = text;
        for (int i = 0; i < PQnparams(described.get()); ++i)
            p->param_types.push_back(PQparamtype(described.get(), i));
        for (int i = 0; i < PQnfields(described.get()); ++i)
            p->columns.push_back(Column{PQfname(described.get(), i), PQftype(described.get(), i),
                                        PQfmod(described.get(), i)});
        keep(p);
        return std::make_unique<PgStatement>(*this, p);
    }
    // Parsed with its execution, in one request; a failure to parse shows at that step.
    std::unique_ptr<Statement> prepare_once(std::string_view sql, Error& err) override {
        if (broken(err)) return nullptr;
        auto p = std::make_shared<Prepared>();
        p->sql = std::string(sql);
        return std::make_unique<PgStatement>(*this, p);
    }

    bool exec(std::string_view sql, Error& err) override {
        std::string text(sql);
        wrote_ = true;
        bool ok = simple(text, err);
        if (ok) after_definition(text);
        // A rollback to a savepoint (a rehearsal's) can take back definitions.
        if (ok && text.compare(0, 8, "ROLLBACK") == 0) {
            forget_cache([](const Prepared&) { return true; });
            known_schemas_.clear();
        }
        return ok;
    }
    // The BEGIN goes with the unit of work's first request.
    bool begin(Error& err) override {
        (void)err;
        wrote_ = false;
        if (!in_transaction()) begin_pending_ = true;
        return true;
    }
    // A success only when the server has confirmed the COMMIT. A connection found ended before
    // the COMMIT goes out lost the work (08006); one that ends after it went out, before the
    // reply, leaves its outcome unknown (08007): the server may have committed.
    bool commit(Error& err) override {
        ++generation_;
        work_ = false;
        const bool wrote = wrote_;
        wrote_ = false;
        closing_.clear();
        if (begin_pending_) {  // nothing reached the server
            begin_pending_ = false;
            return true;
        }
        if (ended(err)) {
            rollback();
            return false;
        }
        // What waited goes ahead of the COMMIT; its failure is the COMMIT's.
        stats::round_trip();
        Result r(PQexec(c_, (joined(take_pending()) + "COMMIT").c_str()));
        if (ok_result(r.get())) {
            // COMMIT of a unit of work that had failed ends it with ROLLBACK.
            if (std::strcmp(PQcmdStatus(r.get()), "ROLLBACK") != 0) {
                defined_in_work_ = false;
                unsynced_ = unsynced_ || wrote;
                return true;
            }
            err = Error{"58004", "the unit of work had failed and was rolled back",
                        "the unit of work had failed and was rolled back"};
            defined_in_work_ = false;
            return false;
        }
        if (gone()) {
            Error lost = failure(r.get());
            err = Error{"08007", lost.token, lost.message};
            return false;
        }
        err = failure(r.get());
        rollback();
        return false;
    }
    // The session commits with synchronous_commit off. A transaction of its own that takes a
    // transaction id and commits synchronously waits until the log is flushed up to its commit
    // record, and PostgreSQL flushes the log in order, so every commit before it is durable too.
    // With work open the point waits for the connection to leave the server, which ends it.
    // A unit of work begun but not yet sent to the server is not in the way.
    bool make_durable(Error& err) override {
        if (!unsynced_ || gone() || PQtransactionStatus(c_) != PQTRANS_IDLE) return true;
        const bool begun = begin_pending_;
        begin_pending_ = false;
        const bool ok = simple(
            "BEGIN; SET LOCAL synchronous_commit = on; SELECT pg_current_xact_id(); COMMIT", err);
        begin_pending_ = begun;
        if (!ok) return false;
        unsynced_ = false;
        stats::synced();
        return true;
    }
    void rollback() override {
        wrote_ = false;
        ++generation_;
        work_ = false;
        begin_pending_ = false;
        undo_pending_ = false;
        closing_.clear();
        if (!gone() && PQtransactionStatus(c_) != PQTRANS_IDLE) {
            stats::round_trip();
            PQclear(PQexec(c_, "ROLLBACK"));
        }
        // Definitions rolled back can end what statements prepared since relied on.
        if (defined_in_work_) {
            defined_in_work_ = false;
            forget_cache([](const Prepared&) { return true; });
            known_schemas_.clear();
        }
    }
    // A connection that ended inside a unit of work still has it, for the COMMIT to fail.
    bool in_transaction() const override {
        if (begin_pending_) return true;
        if (gone()) return work_;
        return server_in_transaction();
    }
    bool server_in_transaction() const {
        PGTransactionStatusType s = PQtransactionStatus(c_);
        return s == PQTRANS_INTRANS || s == PQTRANS_INERROR;
    }
    bool broken(Error& err) const override {
        if (!gone()) return false;
        err = const_cast<PgConnection*>(this)->failure(nullptr);
        return true;
    }
    // The same after reading, without waiting, what the server may have said meanwhile (that it
    // ends the session): an error outside a request reaches the notice receiver.
    bool ended(Error& err) {
        if (!gone() && PQconsumeInput(c_)) PQisBusy(c_);
        return broken(err);
    }
    int64_t changes() const override { return changes_; }
    sql::Dialect dialect() const override { return sql::Dialect::Postgres; }

    bool ensure_schema(const std::string& schema, Error& err) override {
        if (known_schemas_.count(schema)) return true;
        // An existing schema is the common case: look first, without taking any lock.
        const char* values[1] = {schema.c_str()};
        Result probe = guarded(
            [&] {
                return PQsendQueryParams(c_,
                                         "SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = $1",
                                         1, nullptr, values, nullptr, nullptr, 0) != 0;
            },
            1, err);
        if (!probe) return false;
        if (PQntuples(probe.get()) != 1) {
            std::string sql = "CREATE SCHEMA IF NOT EXISTS " + sql::pg::object(schema);
            wrote_ = defined_in_work_ = true;
            if (!guarded([&] { return send_simple(sql.c_str()); }, 1, err)) return false;
        }
        known_schemas_[schema] = true;
        return true;
    }

    bool send_simple(const char* sql) {
        return PQsendQueryParams(c_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
    }

    bool simple(const std::string& sql, Error& err) {
        if (gone()) {
            err = failure(nullptr);
            return false;
        }
        stats::round_trip();
        Result r(PQexec(c_, (joined(take_pending()) + sql).c_str()));
        // A BEGIN that went with it counts once the server is in the unit of work.
        if (!gone()) work_ = server_in_transaction();
        if (ok_result(r.get()) && !gone()) return true;
        err = failure(r.get());
        return false;
    }

private:
    // What waits for the next request, in the order it must run: the rollback of a failed
    // statement's savepoint, the BEGIN of the unit of work, cursors closed, statements dropped.
    std::vector<std::string> take_pending() {
        std::vector<std::string> out;
        if (undo_pending_) {
            out.push_back("ROLLBACK TO SAVEPOINT zbk_stmt");
            out.push_back("RELEASE SAVEPOINT zbk_stmt");
        }
        if (begin_pending_) out.push_back("BEGIN");
        for (auto& c : closing_) out.push_back(std::move(c));
        for (const auto& name : dropped_) out.push_back("DEALLOCATE " + name);
        undo_pending_ = begin_pending_ = false;
        closing_.clear();
        dropped_.clear();
        return out;
    }
    static std::string joined(const std::vector<std::string>& sqls) {
        std::string out;
        for (const auto& s : sqls) out += s + "; ";
        return out;
    }

    // A DROP or ALTER of an object ends the cached statements whose text names it, so that the
    // next PREPARE of such a text fails or succeeds as a first one would; an unexpected form
    // ends them all. A CREATE cannot change a statement that was prepared without its object.
    void after_definition(const std::string& sql) {
        static const char* const kForms[] = {"DROP TABLE ", "DROP VIEW ", "ALTER TABLE "};
        if (sql.compare(0, 7, "CREATE ") == 0 || sql.compare(0, 11, "DROP INDEX ") == 0) {
            defined_in_work_ = true;
            return;
        }
        for (const char* form : kForms) {
            size_t n = std::strlen(form);
            if (sql.compare(0, n, form) != 0) continue;
            defined_in_work_ = true;
            std::string object = quoted_object(sql, n);
            if (object.empty())
                forget_cache([](const Prepared&) { return true; });
            else
                forget_cache(
                    [&](const Prepared& p) { return p.sql.find(object) != std::string::npos; });
            return;
        }
    }
    // The object name at `at`: one or two quoted names joined by '.', empty otherwise.
    static std::string quoted_object(const std::string& sql, size_t at) {
        size_t i = at;
        for (int part = 0; part < 2; ++part) {
            if (i >= sql.size() || sql[i] != '"') return "";
            for (++i; i < sql.size(); ++i) {
                if (sql[i] != '"') continue;
                if (i + 1 < sql.size() && sql[i + 1] == '"') {
                    ++i;
                    continue;
                }
                break;
            }
            if (i >= sql.size()) return "";
            ++i;
            if (part == 0 && (i >= sql.size() || sql[i] != '.')) break;
            if (part == 0) ++i;
        }
        return sql.substr(at, i - at);
    }
    // The statement the connection keeps for `text`, now its most recently prepared regular.
    PreparedPtr kept_statement(const std::string& text) {
        auto hit = cache_.find(text);
        if (hit == cache_.end()) return nullptr;
        PreparedPtr p = hit->second;
        regulars_.splice(regulars_.begin(), p->regular ? regulars_ : probation_, p->at);
        p->regular = true;
        if (regulars_.size() > kRegulars) forget(cache_.find(regulars_.back()->sql));
        return p;
    }
    void keep(const PreparedPtr& p) {
        p->cached = true;
        probation_.push_front(p.get());
        p->at = probation_.begin();
        cache_.emplace(p->sql, p);
        if (probation_.size() > kProbation) forget(cache_.find(probation_.back()->sql));
    }
    // Out of the cache; deallocated now if no statement uses it, else by its last user.
    std::unordered_map<std::string, PreparedPtr>::iterator forget(
        std::unordered_map<std::string, PreparedPtr>::iterator it) {
        Prepared& p = *it->second;
        p.cached = false;
        (p.regular ? regulars_ : probation_).erase(p.at);
        if (it->second.use_count() == 1) drop_statement(p.name);
        return cache_.erase(it);
    }
    template <typename Pred>
    void forget_cache(Pred pred) {
        for (auto it = cache_.begin(); it != cache_.end();)
            it = pred(*it->second) ? forget(it) : std::next(it);
    }

    struct Cancel final : interrupt::Target {
        PGcancel* c = nullptr;
        // PQcancel may be called from a signal handler with a buffer of the caller's own.
        void cancel() noexcept override {
            char reason[256];
            if (c != nullptr) PQcancel(c, reason, sizeof reason);
        }
    };

    PGconn* c_;
    Cancel cancel_;
    std::string fatal_;  // the first FATAL message that came outside a request
    std::string lost_;   // the reason the connection ended, once it has
    std::vector<std::string> dropped_;
    std::vector<std::string> closing_;
    std::unordered_map<std::string, PreparedPtr> cache_;
    std::list<Prepared*> probation_, regulars_;  // the cache's statements, most recent first
    std::unordered_map<std::string, bool> known_schemas_;
    std::string failure_savepoint_;  // set_failure_savepoint
    uint64_t counter_ = 0;
    uint64_t generation_ = 0;
    int64_t changes_ = 0;
    bool begin_pending_ = false;    // BEGIN waits for the first request of the unit of work
    bool undo_pending_ = false;     // a failed statement's savepoint waits for its rollback
    bool work_ = false;             // the server confirmed the BEGIN; no COMMIT or ROLLBACK since
    bool defined_in_work_ = false;  // the unit of work ran a definition
    bool wrote_ = false;            // the open unit of work ran a statement that changes something
    bool unsynced_ = false;         // a commit that wrote since the last durable point
};

PgStatement::PgStatement(PgConnection& conn, PreparedPtr p)
    : conn_(conn),
      prepared_(std::move(p)),
      name_(prepared_->name),
      sql_(prepared_->sql),
      param_types_(prepared_->param_types),
      columns_(prepared_->columns) {
    params_.resize(param_types_.size());
}

PgStatement::~PgStatement() {
    reset();
    // A cached statement stays prepared; one the cache gave up is deallocated by its last user.
    if (!prepared_->cached && !name_.empty() && prepared_.use_count() == 1)
        conn_.drop_statement(name_);
}

bool PgStatement::convert_params(std::vector<std::string>& values, std::vector<const char*>& ptrs,
                                 std::vector<int>& lengths, std::vector<int>& formats) {
    values.resize(params_.size());
    for (size_t i = 0; i < params_.size(); ++i) {
        const Param& p = params_[i];
        Oid t = param_types_[i];
        ptrs.push_back(nullptr);
        lengths.push_back(0);
        formats.push_back(0);
        if (!p.set) continue;
        std::string v = p.value;
        if (t == kTimestamp || t == kTimestamptz) {
            std::string converted = v.size() == 26 ? sql::pg::timestamp_to_pg(v) : "";
            if (converted.empty()) {
                error_ = Error{"22007", v, "malformed timestamp \"" + v + "\""};
                return false;
            }
            v = converted;
        } else if (t == kTime) {
            if (!time_to_pg(v)) {
                error_ = Error{"22007", v, "malformed time \"" + v + "\""};
                return false;
            }
        } else if (t == kName || t == kBpchar) {
            // Trailing blanks do not count in catalog names and CHAR values.
            size_t end = v.find_last_not_of(' ');
            v.erase(end == std::string::npos ? 0 : end + 1);
        } else if (t == kBytea && p.bytes) {
            formats.back() = 1;
        }
        values[i] = std::move(v);
        ptrs.back() = values[i].data();
        lengths.back() = static_cast<int>(values[i].size());
    }
    return true;
}

Step PgStatement::step() {
    if (is_query() && declared_) {
        if (++row_ < PQntuples(batch_.get())) return Step::Row;
        if (last_batch_) return Step::Done;
        return fetch_batch();
    }
    std::vector<std::string> values;
    std::vector<const char*> ptrs;
    std::vector<int> lengths, formats;
    if (!convert_params(values, ptrs, lengths, formats)) return Step::Failed;
    int n = static_cast<int>(params_.size());
    PGconn* c = conn_.raw();
    if (!is_query()) {
        Result r = conn_.guarded(
            [&] {
                if (name_.empty()) return conn_.send_simple(sql_.c_str());
                return PQsendQueryPrepared(c, name_.c_str(), n, ptrs.data(), lengths.data(),
                                           formats.data(), 0) != 0;
            },
            1, error_);
        if (!r) return Step::Failed;
        // A one-shot text may still be a query (only the server knows): its rows are not read.
        conn_.note_write(sql_);
        conn_.set_changes(std::strtoll(PQcmdTuples(r.get()), nullptr, 10));
        return Step::Done;
    }
    if (!conn_.in_transaction() || !prepared_->big) {
        // The result is read whole, as it stands at OPEN, through the prepared statement.
        batch_ = conn_.guarded(
            [&] {
                return PQsendQueryPrepared(c, name_.c_str(), n, ptrs.data(), lengths.data(),
                                           formats.data(), 0);
            },
            1, error_);
        if (!batch_) return Step::Failed;
        if (PQntuples(batch_.get()) > kWholeRows) prepared_->big = true;
        cursor_.clear();
        declared_ = true;
        last_batch_ = true;
        row_ = 0;
        return PQntuples(batch_.get()) > 0 ? Step::Row : Step::Done;
    }
    cursor_ = conn_.next_name("zbk_c");
    // The cursor and its first batch in one request.
    std::string declare = "DECLARE " + cursor_ + " NO SCROLL CURSOR FOR " + sql_;
    std::string fetch = fetch_text();
    batch_ = conn_.guarded(
        [&] {
            return PQsendQueryParams(c, declare.c_str(), n, param_types_.data(), ptrs.data(),
                                     lengths.data(), formats.data(), 0) &&
                   conn_.send_simple(fetch.c_str());
        },
        2, error_);
    if (!batch_) return Step::Failed;
    declared_ = true;
    generation_ = conn_.generation();
    return batch_ready();
}

std::string PgStatement::fetch_text() const {
    return "FETCH FORWARD " + std::to_string(kBatch) + " FROM " + cursor_;
}

Step PgStatement::fetch_batch() {
    std::string sql = fetch_text();
    batch_ = conn_.guarded([&] { return conn_.send_simple(sql.c_str()); }, 1, error_);
    return batch_ready();
}

Step PgStatement::batch_ready() {
    row_ = 0;
    if (!batch_) {
        // A failed fetch leaves the cursor unusable; it is closed with the statement.
        last_batch_ = true;
        return Step::Failed;
    }
    last_batch_ = PQntuples(batch_.get()) < kBatch;
    return PQntuples(batch_.get()) > 0 ? Step::Row : Step::Done;
}

// Closes the cursor of the unit of work it was declared in, with the connection's next request,
// whose failure is then the CLOSE's too; rows read whole need no request. A caller who asks
// (`err`) hears of a connection that has ended under a cursor of the open unit of work.
bool PgStatement::close_cursor(Error* err) {
    bool ok = true;
    if (declared_ && !cursor_.empty() && generation_ == conn_.generation())
        conn_.close_cursor(cursor_);
    if (err && declared_ && conn_.in_transaction()) ok = !conn_.ended(*err);
    declared_ = false;
    batch_.reset();
    row_ = -1;
    last_batch_ = false;
    return ok;
}

std::string PgStatement::column_decltype(int i) const {
    const Column& c = col(i);
    if (c.type == kBpchar && c.mod > 4) return "CHAR(" + std::to_string(c.mod - 4) + ")";
    if (c.type == kVarchar && c.mod > 4) return "VARCHAR(" + std::to_string(c.mod - 4) + ")";
    return "";
}

ColumnType PgStatement::column_type(int i) const {
    if (null_at(i)) return ColumnType::Null;
    switch (col(i).type) {
        case kInt2:
        case kInt4:
        case kInt8: return ColumnType::Integer;
        case kFloat4:
        case kFloat8: return ColumnType::Float;
        case kNumeric: return std::strchr(value(i), '.') ? ColumnType::Float : ColumnType::Integer;
        case kBytea: return ColumnType::Bytes;
        case kBool:
        default: return ColumnType::Text;
    }
}

std::string PgStatement::column_text(int i) const {
    if (null_at(i)) return "";
    switch (col(i).type) {
        case kTimestamp: return timestamp_from_pg(value(i));
        case kTime: return time_from_pg(value(i));
        case kBytea: return bytes_from_hex(value(i));
        default: return value(i);
    }
}

std::string PgStatement::column_bytes(int i) const {
    if (null_at(i)) return "";
    if (col(i).type == kBytea) return bytes_from_hex(value(i));
    return column_text(i);
}

}  // namespace

std::string pg_scram_verifier(Connection& conn, const std::string& password,
                              const std::string& role) {
    auto* pg = dynamic_cast<PgConnection*>(&conn);
    if (!pg) return "";
    char* v = PQencryptPasswordConn(pg->raw(), password.c_str(), role.c_str(), "scram-sha-256");
    if (!v) return "";
    std::string out = v;
    PQfreemem(v);
    return out;
}

namespace {

// The connection's start, as libpq's blocking connect does it, but with the server's SQLSTATE in
// the error text ("FATAL:  53300: ..."), so that a refusal can be told by its state.
PGconn* start_connection(const PgParams& params) {
    std::vector<const char*> keys, values;
    int timeout_s = 0;
    for (const auto& [k, v] : params) {
        keys.push_back(k.c_str());
        values.push_back(v.c_str());
        if (k == "connect_timeout") timeout_s = std::atoi(v.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* c = PQconnectStartParams(keys.data(), values.data(), 0);
    if (!c || PQstatus(c) == CONNECTION_BAD) return c;
    PQsetErrorVerbosity(c, PQERRORS_VERBOSE);
    // As libpq: a timeout below 2 s is 2 s; none waits as long as the network does.
    if (timeout_s > 0 && timeout_s < 2) timeout_s = 2;
    PostgresPollingStatusType st = PGRES_POLLING_WRITING;
    while (st != PGRES_POLLING_OK && st != PGRES_POLLING_FAILED) {
        pollfd p{PQsocket(c), static_cast<short>(st == PGRES_POLLING_READING ? POLLIN : POLLOUT),
                 0};
        int n = poll(&p, 1, timeout_s > 0 ? timeout_s * 1000 : -1);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
            PQfinish(c);
            return nullptr;
        }
        st = PQconnectPoll(c);
    }
    return c;
}

// The reason in libpq's text, ahead of where it was going: "connection to server on socket
// "/..." failed: REASON" becomes "REASON (connection to server on socket "/..." failed)".
std::string reason_first(const std::string& msg) {
    const std::string mark = " failed: ";
    size_t at = msg.find(mark);
    if (at == std::string::npos || msg.compare(0, 20, "connection to server") != 0) return msg;
    return msg.substr(at + mark.size()) + " (" + msg.substr(0, at + mark.size() - 2) + ")";
}

}  // namespace

std::unique_ptr<Connection> open_pg(const PgParams& params, Error& err) {
    PGconn* c = start_connection(params);
    if (!c) {
        err = Error{"08001", "timeout expired", "timeout expired"};
        return nullptr;
    }
    if (PQstatus(c) != CONNECTION_OK) {
        std::string state;
        std::string msg = reason_first(libpq_text(PQerrorMessage(c), &state));
        PQfinish(c);
        // A wrong password (or none given when the server asks for one) is the one refusal of
        // the login itself; any other keeps the server's state, and libpq's own failures (the
        // server not reached) are 08001.
        bool password = state == "28P01" ||
                        (state.empty() && msg.find("no password supplied") != std::string::npos);
        if (password)
            err = Error{"28000", msg, msg};
        else if (state.empty())
            err = Error{"08001", msg, msg};
        else
            err = Error{state, msg, msg};
        return nullptr;
    }
    return std::make_unique<PgConnection>(c);
}

}  // namespace zbk::engine
