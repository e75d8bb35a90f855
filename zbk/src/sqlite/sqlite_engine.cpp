// The SQLite backend of the engine interface: a server is one database file, opened with a busy
// timeout, in write-ahead-log mode, and with the special-register functions the translator's SQL
// calls.
#include <sqlite3.h>

#include <cstdlib>
#include <string>

#include "common/engine.h"
#include "common/interrupt.h"
#include "common/registers.h"
#include "common/stats.h"
#include "sqlite/sqlite_catalog.h"
#include "sqlite/sqlite_engine.h"
#include "sqlite/sqlite_errors.h"
#include "sqlite/sqlite_memory.h"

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

class SqliteStatement final : public Statement {
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* st, CatalogIndex* catalog, SchemaNote note)
        : db_(db), st_(st), catalog_(catalog), note_(std::move(note)) {}
    ~SqliteStatement() override { sqlite3_finalize(st_); }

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

struct FunctionData {
    const Registers* regs;
    RegisterText value;
};

void call_register(sqlite3_context* ctx, int, sqlite3_value**) {
    auto* fd = static_cast<FunctionData*>(sqlite3_user_data(ctx));
    std::string v = fd->value(*fd->regs);
    sqlite3_result_text64(ctx, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

class SqliteConnection final : public Connection {
public:
    SqliteConnection(sqlite3* db, CatalogIndex* catalog) : db_(db), catalog_(catalog) {
        sqlite3_wal_hook(db_, log_written, &unsynced_);
        cancel_.db = db_;
        interrupt::watch(&cancel_);
    }
    ~SqliteConnection() override {
        interrupt::unwatch(&cancel_);
        int schema = 0, cache = 0, high = 0;
        sqlite3_db_status(db_, SQLITE_DBSTATUS_SCHEMA_USED, &schema, &high, 0);
        sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_USED, &cache, &high, 0);
        sqlite3_int64 now = 0, peak = 0;
        sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &peak, 0);
        stats::sqlite_memory(schema, cache, peak);
        release_catalog_index(catalog_);
        Error ignored;
        make_durable(ignored);
        // Closing with a transaction open rolls it back. With a statement left unfinalized the
        // file would stay open, so that none may be.
        sqlite3_close_v2(db_);
    }

    bool register_functions(const Registers* regs, Error& err) {
        for (const auto& f : kRegisterFunctions) {
            auto* fd = new FunctionData{regs, f.value};
            int rc = sqlite3_create_function_v2(db_, f.name, 0, SQLITE_UTF8, fd, call_register,
                                                nullptr, nullptr, [](void* p) {
                                                    delete static_cast<FunctionData*>(p);
                                                });
            if (rc != SQLITE_OK) {
                err = map_sqlite_error(db_, rc);
                return false;
            }
        }
        return true;
    }

    std::unique_ptr<Statement> prepare(std::string_view sql, Error& err) override {
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        SchemaNote note;
        catalog_note(catalog_, &note);
        int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &st, &tail);
        catalog_note(catalog_, nullptr);
        if (rc != SQLITE_OK) {
            err = map_sqlite_error(db_, rc);
            sqlite3_finalize(st);
            return nullptr;
        }
        if (!st) {
            err = Error{"42601", "", "empty statement"};
            return nullptr;
        }
        return std::make_unique<SqliteStatement>(db_, st, catalog_, std::move(note));
    }

    bool exec(std::string_view sql, Error& err) override {
        std::string text(sql);
        SchemaNote note;
        catalog_note(catalog_, &note);
        int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
        catalog_note(catalog_, nullptr);
        catalog_ran(catalog_, note, rc == SQLITE_OK, true);
        if (rc == SQLITE_OK) return true;
        err = map_sqlite_error(db_, rc);
        return false;
    }
    // A unit of work takes the file's write lock at its start, waiting for another program's
    // write transaction up to the lock timeout (ENGINES.md, "Lock waits on SQLite").
    bool begin(Error& err) override { return exec("BEGIN IMMEDIATE", err); }
    bool begin_reading(Error& err) override { return exec("BEGIN", err); }
    bool commit(Error& err) override { return exec("COMMIT", err); }
    // With synchronous = NORMAL a commit appends to the write-ahead log without a sync; one
    // sync of the log makes every commit in it durable. SQLite hands out the log's file; a
    // connection that never wrote through the log has none open.
    bool make_durable(Error& err) override {
        if (!unsynced_) return true;
        sqlite3_file* log = nullptr;
        int rc = sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log);
        if (rc == SQLITE_OK && log && log->pMethods)
            rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
        if (rc != SQLITE_OK) {
            err = map_sqlite_error(rc, "cannot sync the write-ahead log: " +
                                           std::string(sqlite3_errstr(rc)));
            return false;
        }
        unsynced_ = false;
        stats::synced();
        return true;
    }
    void rollback() override {
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool in_transaction() const override { return sqlite3_get_autocommit(db_) == 0; }
    int64_t changes() const override { return sqlite3_changes64(db_); }

private:
    struct Cancel final : interrupt::Target {
        sqlite3* db = nullptr;
        void cancel() noexcept override { sqlite3_interrupt(db); }
    };

    sqlite3* db_;
    CatalogIndex* catalog_;  // owned by the connection's module; null without one
    bool unsynced_ = false;  // a commit that wrote since the last durable point
    Cancel cancel_;
};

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

std::unique_ptr<Connection> open_sqlite(const std::filesystem::path& file, OpenMode mode,
                                        const Registers* regs, Error& err) {
    use_sqlite_memory();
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
    auto conn = std::make_unique<SqliteConnection>(db, catalog);
    if (!conn->register_functions(regs, err)) return nullptr;
    return conn;
}

}  // namespace zbk::engine
