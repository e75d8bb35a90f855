// The storage engine behind the runtime: one small interface (open a server, prepare, step, read
// columns, commit, roll back, map errors) so that another backend can stand beside SQLite later.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "translate.h"

namespace zbk::engine {

// An engine failure already mapped to the runtime's terms.
struct Error {
    std::string sqlstate;  // e.g. "42704"
    std::string token;     // the object, column or constraint named, or the engine's message
    std::string message;   // the engine's own message text
};

enum class ColumnType { Null, Integer, Float, Text, Bytes };

enum class Step { Row, Done, Failed };

// One prepared engine statement. Parameters and columns are numbered from 0.
class Statement {
public:
    virtual ~Statement() = default;
    virtual int param_count() const = 0;
    virtual void bind_null(int i) = 0;
    virtual void bind_int(int i, int64_t v) = 0;
    virtual void bind_text(int i, std::string_view v) = 0;
    virtual void bind_bytes(int i, std::string_view v) = 0;
    virtual void clear_bindings() = 0;

    // Runs to the next row; on Failed, error() tells why.
    virtual Step step() = 0;
    virtual const Error& error() const = 0;
    // Back to the start (closes the cursor); bindings are kept.
    virtual void reset() = 0;
    // The same for a cursor the caller closes: false with `err` when the engine could not close
    // it (the connection is gone).
    virtual bool close(Error& err) {
        (void)err;
        reset();
        return true;
    }
    // True when the statement changes nothing (a query).
    virtual bool read_only() const = 0;

    virtual int column_count() const = 0;
    virtual std::string column_name(int i) const = 0;
    // The declared type of the column the value comes from ("CHAR(8)"), empty for expressions.
    virtual std::string column_decltype(int i) const = 0;
    virtual ColumnType column_type(int i) const = 0;
    virtual int64_t column_int(int i) const = 0;
    virtual double column_float(int i) const = 0;
    virtual std::string column_text(int i) const = 0;
    virtual std::string column_bytes(int i) const = 0;
};

// Values of the special registers as the connection's functions return them. The session sets
// `statement_time` before each statement runs, so that a statement sees one value throughout.
struct Registers {
    std::string server;
    std::string user;
    std::string schema;
    int64_t statement_time_us = 0;  // microseconds since the epoch
};

// One open server.
class Connection {
public:
    virtual ~Connection() = default;
    // nullptr with `err` set when the text cannot be prepared.
    virtual std::unique_ptr<Statement> prepare(std::string_view sql, Error& err) = 0;
    // The same for a statement run once right away (EXECUTE IMMEDIATE): an engine may send its
    // text with its execution, and a text it cannot prepare fails at the first step instead.
    virtual std::unique_ptr<Statement> prepare_once(std::string_view sql, Error& err) {
        return prepare(sql, err);
    }
    // Runs a statement with no result (transaction control, schema set-up).
    virtual bool exec(std::string_view sql, Error& err) = 0;
    virtual bool begin(Error& err) = 0;
    // A unit of work that will only read: on SQLite it takes no lock (it never waits, and sees
    // the file as of its first read); elsewhere the same as begin().
    virtual bool begin_reading(Error& err) { return begin(err); }
    virtual bool commit(Error& err) = 0;
    virtual void rollback() = 0;
    virtual bool in_transaction() const = 0;
    // True with the cause (08006) when the server has ended the connection; every later request
    // fails with that cause.
    virtual bool broken(Error& err) const {
        (void)err;
        return false;
    }
    // A commit need not wait for the disk; this makes every commit of the connection so far
    // durable (one sync of the engine's log, counted by stats::synced) when any of them wrote
    // since the last such point, and does nothing otherwise. The connection makes that point on
    // its own when it closes.
    virtual bool make_durable(Error& err) = 0;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    virtual int64_t changes() const = 0;
    // The SQL the translator emits for this engine.
    virtual sql::Dialect dialect() const { return sql::Dialect::Sqlite; }
    // Where a statement that fails inside a unit of work goes back to, for an engine that must
    // guard each statement (PostgreSQL): `savepoint` names one taken before everything the unit
    // of work would lose by going back to it, so that the statement needs no savepoint of its
    // own; null (the default) guards each statement with one of its own.
    virtual void set_failure_savepoint(const char* savepoint) { (void)savepoint; }
    // Makes the schema of an object about to be created, where the engine needs one.
    virtual bool ensure_schema(const std::string& schema, Error& err) {
        (void)schema;
        (void)err;
        return true;
    }
};

// Milliseconds a statement waits for a lock held by another process before it fails with 57033:
// ZBK_LOCK_TIMEOUT_MS when set, otherwise 10 seconds. On SQLite a unit of work waits at its start,
// for the file's write lock (and a CONNECT for a file still to be converted); a read outside a
// unit of work never waits.
int lock_timeout_ms();

}  // namespace zbk::engine
