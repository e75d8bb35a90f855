// A session on one server: the unit of work, the statement slots with their cursors, and the
// statement operations in the runtime's terms. The embedded-SQL interface and `zbk sql` both run
// their statements through it.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/engine.h"
#include "common/server_info.h"
#include "common/states.h"
#include "translate.h"

namespace zbk {

// An input value, already taken out of the caller's host value.
struct InValue {
    enum class Kind { Null, Int, Text, Bytes } kind = Kind::Null;
    int64_t i = 0;
    std::string s;
};

// Slots 1..kSlots; the session keeps one more, slot 0, for its own use (`zbk sql`).
constexpr int kSlots = 64;

class Session;

// Told of every statement that may change an object, just before it runs (the rehearsal keeps
// the objects' first state this way).
class WriteObserver {
public:
    virtual ~WriteObserver() = default;
    virtual void before_write(Session& s, sql::Kind kind, const std::string& object) = 0;
};

class Session {
public:
    // Opens `server` of the instance for `user`, with `schema` for unqualified names. The caller
    // has checked the user's right to connect.
    static Outcome open(const std::filesystem::path& instance, const std::string& server,
                        const std::string& user, const std::string& schema,
                        std::unique_ptr<Session>& out);
    // The same, logging in to the engine as `user` with `password` where the engine checks
    // passwords itself (PostgreSQL; 28000 when it refuses); on SQLite the same as open().
    static Outcome open_as(const std::filesystem::path& instance, const std::string& server,
                           const std::string& user, const std::string& password,
                           std::unique_ptr<Session>& out);
    // Rolls back work still open.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const ServerInfo& server() const { return info_; }
    const std::string& user() const { return regs_.user; }
    engine::Connection& connection() { return *conn_; }
    // True from the first statement after connect, COMMIT or ROLLBACK until the next of those.
    bool work_open() const;
    // The session's units of work will only read (the admin tool's script of queries): they
    // begin without taking a SQLite file's write lock, so they never wait for another writer.
    void set_reader(bool reader) { reader_ = reader; }

    Outcome prepare(int slot, std::string_view text);
    Outcome execute(int slot, const std::vector<InValue>& in);
    Outcome execute_immediate(std::string_view text);
    Outcome open_cursor(int slot, const std::vector<InValue>& in);
    // Advances the cursor; on a row (success) `row` points at the statement to read it from.
    Outcome fetch(int slot, const engine::Statement*& row);
    Outcome close_cursor(int slot);
    Outcome commit();
    void rollback();
    // Makes the server's commits so far durable (engine::Connection::make_durable).
    Outcome make_durable();

    // The text prepared in a slot (empty when none), for fault rules.
    std::string slot_text(int slot) const;
    bool slot_is_query(int slot) const;
    // The result column names of the statement in a slot.
    std::vector<std::string> column_names(int slot) const;

    // Rehearsal (rehearsal.h): one transaction for the session's whole life with a savepoint
    // that COMMIT releases and takes anew and ROLLBACK rolls back to; work_open() then tells
    // whether work was done since the last COMMIT or ROLLBACK.
    Outcome enter_rehearsal(WriteObserver* observer);
    bool in_rehearsal() const { return rehearsal_; }
    WriteObserver* observer() const { return observer_; }
    // As at the end of a connection: every cursor closed, every prepared statement dropped.
    void drop_statements();
    // The session reached under another name (an alias of the same server) or user.
    Outcome rename(const std::string& server, const std::string& user);

private:
    struct Slot {
        std::string text;
        sql::Kind kind = sql::Kind::Select;
        std::string object;
        std::string view_query;  // CREATE VIEW: its query, and the names of its column list
        int view_columns = 0;
        int params = 0;
        std::unique_ptr<engine::Statement> st;
        bool open = false;
        bool row_ready = false;  // OPEN has read the first row
        bool at_end = false;
        int64_t clock = 0;   // the statement's special-register time
        uint64_t epoch = 0;  // rehearsal: the point its cursor was opened after
    };

    Session() = default;
    Slot* slot_at(int slot);
    Outcome translate(std::string_view text, sql::Translation& t) const;
    // `once`: the statement runs right away and only then (EXECUTE IMMEDIATE).
    Outcome prepare_into(Slot& s, std::string_view text, const sql::Translation& t,
                         bool once = false);
    Outcome run(Slot& s, const std::vector<InValue>& in);
    Outcome run_steps(Slot& s);
    Outcome check_view(const Slot& s);
    Outcome step_failed(const engine::Error& e);
    Outcome engine_failure(const engine::Error& e) const;
    Outcome bind(Slot& s, const std::vector<InValue>& in);
    Outcome begin_work();
    void guard();
    void reset_point();
    void close_cursors();

    engine::Registers regs_;
    std::unique_ptr<engine::Connection> conn_;
    ServerInfo info_;
    std::array<Slot, kSlots + 1> slots_;
    bool reader_ = false;
    bool rehearsal_ = false;
    bool unit_open_ = false;  // rehearsal: work since the last COMMIT or ROLLBACK
    // Rehearsal on PostgreSQL: the savepoint a failing statement goes back to (guard()).
    const char* point_ = nullptr;
    bool point_dirty_ = false;  // a statement since the point may have changed something
    uint64_t point_epoch_ = 0;  // counts the points taken
    WriteObserver* observer_ = nullptr;
};

// The declared length n of a CHAR(n) column, or -1 for any other type.
int char_length(const std::string& decltype_text);
// A text column value as the runtime hands it out: a CHAR(n) value padded with blanks to n.
std::string fetched_text(const engine::Statement& st, int column);

}  // namespace zbk
