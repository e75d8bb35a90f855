// The SQLite backend of the engine interface: a server is one database file, opened with a busy
// timeout, in write-ahead-log mode, and with the special-register functions the translator's SQL
// calls.
#include <sqlite3.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/engine.h"
#include "common/interrupt.h"
#include "common/registers.h"
#include "common/stats.h"
#include "sqlite/sqlite_catalog.h"
#include "sqlite/sqlite_engine.h"
#include "sqlite/sqlite_errors.h"
#include "sqlite/sqlite_kept_statements.h"
#include "sqlite/sqlite_memory.h"
#include "sqlite/sqlite_value_check.h"

namespace zbk::engine {

namespace {

// Called by SQLite after each commit that wrote to the write-ahead log (a unit of work that only
// read writes nothing, though it held the write lock): the connection has a commit to make
// durable. It stands in for SQLite's own hook, which checkpoints the log once it holds 1,000
// pages, and does the same.
int log_written(void* unsynced, sqlite3* db, const char* name, int pages) {
    *static_cast<bool*>(unsynced) = true;
    if (pages >= 1000) sqlite3_wal_checkpoint(db, name);
    return SQLITE_OK;
}

// What a statement is prepared from and goes back to: its text and the connection's kept
// statements, with the state it was prepared in.
struct Origin {
    std::shared_ptr<KeptStatements> kept;
    std::string text;
    KeptState state;
};

class SqliteStatement final : public Statement {
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* st, CatalogIndex* catalog, SchemaNote note,
                    Origin origin)
        : db_(db), st_(st), catalog_(catalog), note_(std::move(note)), origin_(std::move(origin)) {}
    ~SqliteStatement() override {
        if (origin_.kept)
            origin_.kept->give(origin_.text, st_, note_, origin_.state);
        else
            sqlite3_finalize(st_);
    }

    int param_count() const override { return sqlite3_bind_parameter_count(st_); }
    void bind_null(int i) override { sqlite3_bind_null(st_, i + 1); }
    void bind_int(int i, int64_t v) override { sqlite3_bind_int64(st_, i + 1, v); }
    void bind_text(int i, std::string_view v) override {
        sqlite3_bind_text64(st_, i + 1, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    void bind_bytes(int i, std::string_view v) override {
        sqlite3_bind_blob64(st_, i + 1, v.data(), v.size(), SQLITE_TRANSIENT);
    }
    void clear_bindings() override { sqlite3_clear_bindings(st_); }

    Step step() override {
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return Step::Row;
        catalog_ran(catalog_, note_, rc == SQLITE_DONE, !sqlite3_stmt_readonly(st_));
        if (rc == SQLITE_DONE) return Step::Done;
        error_ = map_sqlite_error(db_, rc);
        sqlite3_reset(st_);
        return Step::Failed;
    }
    const Error& error() const override { return error_; }
    void reset() override { sqlite3_reset(st_); }
    bool read_only() const override { return sqlite3_stmt_readonly(st_) != 0; }

    int column_count() const override { return sqlite3_column_count(st_); }
    std::string column_name(int i) const override {
        const char* n = sqlite3_column_name(st_, i);
        return n ? n : "";
    }
    std::string column_decltype(int i) const override {
        const char* t = sqlite3_column_decltype(st_, i);
        return t ? t : "";
    }
    ColumnType column_type(int i) const override {
        switch (sqlite3_column_type(st_, i)) {
            case SQLITE_INTEGER: return ColumnType::Integer;
            case SQLITE_FLOAT: return ColumnType::Float;
            case SQLITE_TEXT: return ColumnType::Text;
            case SQLITE_BLOB: return ColumnType::Bytes;
            default: return ColumnType::Null;
        }
    }
    int64_t column_int(int i) const override { return sqlite3_column_int64(st_, i); }
    double column_float(int i) const override { return sqlite3_column_double(st_, i); }
    std::string column_text(int i) const override {
        const unsigned char* t = sqlite3_column_text(st_, i);
        int n = sqlite3_column_bytes(st_, i);
        return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(n)) : "";
    }
    std::string column_bytes(int i) const override {
        const void* b = sqlite3_column_blob(st_, i);
        int n = sqlite3_column_bytes(st_, i);
        return b ? std::string(static_cast<const char*>(b), static_cast<size_t>(n)) : "";
    }

private:
    sqlite3* db_;
    sqlite3_stmt* st_;
    CatalogIndex* catalog_;
    SchemaNote note_;  // what it does to the schema, for the catalog index
    Origin origin_;
    Error error_;
};

// The special-register functions: each returns the register's value for the running statement.
using RegisterText = std::string (*)(const Registers&);

struct RegisterFunction {
    const char* name;
    RegisterText value;
};

constexpr RegisterFunction kRegisterFunctions[] = {
    {"zbk_current_timestamp",
     [](const Registers& r) { return timestamp_text(r.statement_time_us); }},
    {"zbk_current_date", [](const Registers& r) { return date_text(r.statement_time_us); }},
    {"zbk_current_time", [](const Registers& r) { return time_text(r.statement_time_us); }},
    {"zbk_current_server", [](const Registers& r) { return r.server; }},
    {"zbk_user", [](const Registers& r) { return r.user; }},
    {"zbk_current_schema", [](const Registers& r) { return r.schema; }},
};

// What stays of an open file between the connections of the process that use it: SQLite's
// handle with its parsed schema, the catalog index, and the state the callbacks set up at open
// point into. Freed only when the handle closes.
struct Handle {
    struct Cancel final : interrupt::Target {
        sqlite3* db = nullptr;
        void cancel() noexcept override { sqlite3_interrupt(db); }
    };

    sqlite3* db = nullptr;
    CatalogIndex* catalog = nullptr;  // owned by the connection's module; null without one
    bool unsynced = false;            // a commit that wrote since the last durable point
    const Registers* regs = nullptr;  // the connection's registers, for the register functions
    Cancel cancel;
    std::shared_ptr<KeptStatements> kept;  // null without a catalog index
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    int measured_version = -1;  // the schema's version when its memory was last counted
};

struct FunctionData {
    const Handle* handle;
    RegisterText value;
};

void call_register(sqlite3_context* ctx, int, sqlite3_value**) {
    auto* fd = static_cast<FunctionData*>(sqlite3_user_data(ctx));
    std::string v = fd->value(*fd->handle->regs);
    sqlite3_result_text64(ctx, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int schema_version(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    int v = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA schema_version", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return v;
}

// The memory of a connection that ends, for the stats line. Walking a parsed schema to size it
// costs about as much as freeing it, so a schema already counted at its version is not walked
// again.
void count_memory(Handle& h) {
    int schema = 0, cache = 0, high = 0;
    int version = schema_version(h.db);
    if (version < 0 || version != h.measured_version) {
        sqlite3_db_status(h.db, SQLITE_DBSTATUS_SCHEMA_USED, &schema, &high, 0);
        h.measured_version = version;
    }
    sqlite3_db_status(h.db, SQLITE_DBSTATUS_CACHE_USED, &cache, &high, 0);
    sqlite3_int64 now = 0, peak = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &peak, 0);
    stats::sqlite_memory(schema, cache, peak);
}

// With synchronous = NORMAL a commit appends to the write-ahead log without a sync; one sync of
// the log makes every commit in it durable. SQLite hands out the log's file; a connection that
// never wrote through the log has none open.
bool sync_log(Handle& h, Error& err) {
    if (!h.unsynced) return true;
    sqlite3_file* log = nullptr;
    int rc = sqlite3_file_control(h.db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log);
    if (rc == SQLITE_OK && log && log->pMethods) rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
    if (rc != SQLITE_OK) {
        err = map_sqlite_error(rc, "cannot sync the write-ahead log: " +
                                       std::string(sqlite3_errstr(rc)));
        return false;
    }
    h.unsynced = false;
    stats::synced();
    return true;
}

void close_handle(std::unique_ptr<Handle> h) {
    if (h->kept) h->kept->close();
    release_catalog_index(h->catalog);
    Error ignored;
    sync_log(*h, ignored);
    // Closing with a transaction open rolls it back. With a statement left unfinalized the file
    // would stay open, so that none may be.
    sqlite3_close_v2(h->db);
}

// The handles of files the process left, each ready for its next connection, once the program
// asked for it: a server reached again keeps its parsed schema and its catalog index instead of
// reading its whole schema table anew. They close at process exit, which checkpoints each file
// no other program holds.
struct Parked {
    std::vector<std::unique_ptr<Handle>> handles;
    bool keep = false;    // asked for by the program (keep_sqlite_files)
    bool closed = false;  // the process is ending
};

void close_parked();

Parked& parked() {
    static Parked* p = [] {
        // The counts outlive the handles, whose close may still count a durable point.
        stats::syncs();
        auto* q = new Parked;
        std::atexit(close_parked);
        return q;
    }();
    return *p;
}

void close_parked() {
    Parked& p = parked();
    p.closed = true;
    while (!p.handles.empty()) {
        std::unique_ptr<Handle> h = std::move(p.handles.back());
        p.handles.pop_back();
        close_handle(std::move(h));
    }
}

// Takes the parked handle opened under this name when the name still leads to its file; one
// whose file has since been replaced is closed. (A handle opened under another name of the same
// file is not taken: its logs are named after that name.)
std::unique_ptr<Handle> unpark(const std::filesystem::path& file) {
    Parked& p = parked();
    if (p.handles.empty()) return nullptr;
    struct stat now;
    const bool found = stat(file.c_str(), &now) == 0;
    for (size_t i = 0; i < p.handles.size(); ++i) {
        if (p.handles[i]->path != file.string()) continue;
        std::unique_ptr<Handle> h = std::move(p.handles[i]);
        p.handles.erase(p.handles.begin() + static_cast<std::ptrdiff_t>(i));
        if (found && h->dev == now.st_dev && h->ino == now.st_ino) return h;
        close_handle(std::move(h));
        return nullptr;
    }
    return nullptr;
}

// A handle whose connection ended, its commits already durable: parked without its page cache
// (its next connection sizes one again), or closed when it cannot be kept.
void park(std::unique_ptr<Handle> h) {
    Parked& p = parked();
    if (!p.keep || p.closed || h->ino == 0 || !sqlite3_get_autocommit(h->db))
        return close_handle(std::move(h));
    for (const auto& other : p.handles)
        if (other->path == h->path) return close_handle(std::move(h));
    h->regs = nullptr;
    sqlite3_db_release_memory(h->db);
    p.handles.push_back(std::move(h));
}

class SqliteConnection final : public Connection {
public:
    explicit SqliteConnection(std::unique_ptr<Handle> h) : h_(std::move(h)) {
        h_->cancel.db = h_->db;
        interrupt::watch(&h_->cancel);
    }
    ~SqliteConnection() override {
        interrupt::unwatch(&h_->cancel);
        rollback();
        count_memory(*h_);
        Error ignored;
        sync_log(*h_, ignored);
        park(std::move(h_));
    }

    std::unique_ptr<Statement> prepare(std::string_view sql, Error& err) override {
        Origin origin;
        SchemaNote note;
        sqlite3_stmt* st = kept_or_prepared(sql, origin, note, err);
        if (!st) return nullptr;
        return std::make_unique<SqliteStatement>(h_->db, st, h_->catalog, std::move(note),
                                                 std::move(origin));
    }

    // One statement runs from a kept or new preparation; a text of several from sqlite3_exec.
    bool exec(std::string_view sql, Error& err) override {
        Origin origin;
        SchemaNote note;
        bool several = false;
        sqlite3_stmt* st = kept_or_prepared(sql, origin, note, err, &several);
        if (several) return exec_all(sql, err);
        if (!st) return false;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) err = map_sqlite_error(h_->db, rc);
        sqlite3_reset(st);
        catalog_ran(h_->catalog, note, rc == SQLITE_DONE, true);
        if (origin.kept)
            origin.kept->give(origin.text, st, note, origin.state);
        else
            sqlite3_finalize(st);
        return rc == SQLITE_DONE;
    }
    // A unit of work takes the file's write lock at its start, waiting for another program's
    // write transaction up to the lock timeout (ENGINES.md, "Lock waits on SQLite").
    bool begin(Error& err) override { return exec("BEGIN IMMEDIATE", err); }
    bool begin_reading(Error& err) override { return exec("BEGIN", err); }
    bool commit(Error& err) override { return exec("COMMIT", err); }
    bool make_durable(Error& err) override { return sync_log(*h_, err); }
    void rollback() override {
        if (!sqlite3_get_autocommit(h_->db))
            sqlite3_exec(h_->db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool in_transaction() const override { return sqlite3_get_autocommit(h_->db) == 0; }
    int64_t changes() const override { return sqlite3_changes64(h_->db); }

private:
    // A kept statement of the text, or a new one with what the authorizer noted; null with
    // `err` when it cannot be prepared. With `several`, a text of more than one statement is
    // not prepared: *several says so.
    sqlite3_stmt* kept_or_prepared(std::string_view sql, Origin& origin, SchemaNote& note,
                                   Error& err, bool* several = nullptr) {
        // The state is read only for a statement that is or may be kept.
        if (h_->kept && h_->kept->has(sql)) {
            origin.state = h_->kept->now();
            if (sqlite3_stmt* st = h_->kept->take(sql, origin.state, note)) {
                origin.kept = h_->kept;
                origin.text = std::string(sql);
                return st;
            }
        }
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        catalog_note(h_->catalog, &note);
        int rc = sqlite3_prepare_v2(h_->db, sql.data(), static_cast<int>(sql.size()), &st, &tail);
        catalog_note(h_->catalog, nullptr);
        if (rc != SQLITE_OK) {
            err = map_sqlite_error(h_->db, rc);
            sqlite3_finalize(st);
            return nullptr;
        }
        const std::string_view rest = tail ? sql.substr(static_cast<size_t>(tail - sql.data()))
                                           : std::string_view();
        const bool single = rest.find_first_not_of(" \t\r\n;") == std::string_view::npos;
        if (several && (!single || !st)) {
            sqlite3_finalize(st);
            *several = true;
            return nullptr;
        }
        if (!st) {
            err = Error{"42601", "", "empty statement"};
            return nullptr;
        }
        if (h_->kept && single && KeptStatements::may_keep(note)) {
            origin.state = h_->kept->now();  // nothing ran since the preparation
            origin.kept = h_->kept;
            origin.text = std::string(sql);
        }
        return st;
    }

    bool exec_all(std::string_view sql, Error& err) {
        std::string text(sql);
        SchemaNote note;
        catalog_note(h_->catalog, &note);
        int rc = sqlite3_exec(h_->db, text.c_str(), nullptr, nullptr, nullptr);
        catalog_note(h_->catalog, nullptr);
        catalog_ran(h_->catalog, note, rc == SQLITE_OK, true);
        if (rc == SQLITE_OK) return true;
        err = map_sqlite_error(h_->db, rc);
        return false;
    }

    std::unique_ptr<Handle> h_;
};

// The register functions of a new handle, reading the registers of its connection of the day,
// and the value check that the named CHECK constraints of the runtime's tables call.
bool register_functions(Handle& h, Error& err) {
    if (int rc = register_value_check(h.db); rc != SQLITE_OK) {
        err = map_sqlite_error(h.db, rc);
        return false;
    }
    for (const auto& f : kRegisterFunctions) {
        auto* fd = new FunctionData{&h, f.value};
        int rc = sqlite3_create_function_v2(h.db, f.name, 0, SQLITE_UTF8, fd, call_register,
                                            nullptr, nullptr,
                                            [](void* p) { delete static_cast<FunctionData*>(p); });
        if (rc != SQLITE_OK) {
            err = map_sqlite_error(h.db, rc);
            return false;
        }
    }
    return true;
}

// Puts the file in write-ahead-log mode (kept in the file, so a file converted once stays so and
// the conversion is a read of its header afterwards) with commits that do not wait for the disk
// (synchronous = NORMAL): a commit appends to the -wal file beside the server, and the log is
// synced at the connection's durable points and by every checkpoint. After a crash of the
// machine the log's checksums give back a prefix of the commits. Converting a file needs it free
// of other connections: one held past the lock timeout fails like any lock wait.
bool use_write_ahead_log(sqlite3* db, Error& err) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode = WAL", -1, &st, nullptr);
    std::string mode;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            mode = t ? reinterpret_cast<const char*>(t) : "";
            rc = SQLITE_OK;
        }
    }
    if (rc != SQLITE_OK) {
        err = map_sqlite_error(db, rc);
        sqlite3_finalize(st);
        return false;
    }
    sqlite3_finalize(st);
    if (mode != "wal") {
        err = Error{"58004", "cannot use write-ahead logging (journal mode " + mode + ")",
                    "cannot use write-ahead logging (journal mode " + mode + ")"};
        return false;
    }
    rc = sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        err = map_sqlite_error(db, rc);
        return false;
    }
    return true;
}

// The page cache holds the schema table, which every CREATE and DROP reads whole, with room for
// the pages a statement works on beside it: its size follows the file's schema table as it
// stands at connect (the utility connects again often enough to follow its growth), between 4
// and 32 MB.
void size_page_cache(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    long long pages = 0;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM dbstat('main') WHERE name = 'sqlite_schema'",
                           -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        pages = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    long long page_kb = 4;
    if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        page_kb = sqlite3_column_int64(st, 0) / 1024;
    sqlite3_finalize(st);
    long long kb = pages * page_kb * 5 / 4 + 4096;
    if (kb > 32768) kb = 32768;
    std::string pragma = "PRAGMA cache_size = -" + std::to_string(kb);
    sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr);
}

}  // namespace

void keep_sqlite_files(bool keep) {
    if (keep) {
        parked().keep = true;
        return;
    }
    close_parked();
    parked() = Parked{};
}

std::unique_ptr<Connection> open_sqlite(const std::filesystem::path& file, OpenMode mode,
                                        const Registers* regs, Error& err) {
    use_sqlite_memory();
    if (mode == OpenMode::Existing) {
        if (std::unique_ptr<Handle> h = unpark(file)) {
            h->regs = regs;
            sqlite3_busy_timeout(h->db, lock_timeout_ms());
            size_page_cache(h->db);
            return std::make_unique<SqliteConnection>(std::move(h));
        }
    }
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (mode == OpenMode::Create) flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        err = map_sqlite_error(db, rc);
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    // A double-quoted name that matches no column must stay an error, not become a string.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_busy_timeout(db, lock_timeout_ms());
    // LIKE compares with case, as the servers do; the translator leaves LIKE with a marker or a
    // column operand to SQLite's LIKE.
    sqlite3_exec(db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
    // Room for the schema table of a server with tens of thousands of objects, which every
    // CREATE and DROP reads whole; with the default cache each of them reads it from the file.
    // Sized to that table once the connection has read it (size_page_cache).
    sqlite3_exec(db, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
    CatalogIndex* catalog = nullptr;
    if (!use_write_ahead_log(db, err) ||
        (mode == OpenMode::Existing && !use_catalog_index(db, catalog, err))) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    size_page_cache(db);
    auto h = std::make_unique<Handle>();
    h->db = db;
    h->catalog = catalog;
    if (catalog) h->kept = std::make_shared<KeptStatements>(db, catalog);
    h->regs = regs;
    sqlite3_wal_hook(db, log_written, &h->unsynced);
    // Only a server's file is kept for the next connection; a file being made is not.
    struct stat st;
    if (mode == OpenMode::Existing && stat(file.c_str(), &st) == 0) {
        h->path = file.string();
        h->dev = st.st_dev;
        h->ino = st.st_ino;
    }
    if (!register_functions(*h, err)) {
        close_handle(std::move(h));
        return nullptr;
    }
    return std::make_unique<SqliteConnection>(std::move(h));
}

}  // namespace zbk::engine
