// Rehearsal: the connections it keeps per server, the first state of every server (its objects'
// definitions at the first CONNECT, the rows of each object just before the rehearsal first
// writes it), the comparison at the end and the rollback of every server.
#include "session/rehearsal.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "common/outcome.h"
#include "pg_dialect.h"
#include "session/servers.h"
#include "zbk/zbkapp.h"

namespace zbk::rehearsal {

namespace {

namespace fs = std::filesystem;

// An object's kind and definition: its CREATE text with those of its indexes.
struct Definition {
    std::string type;  // "table" or "view"
    // For a PostgreSQL table this is built from its columns and constraints. list_objects appends
    // the text of each index on a line of its own, so a new or dropped index shows up as a change
    // of its table.
    std::string text;
};
using Listing = std::map<std::string, Definition>;

// An object's rows: their number and a hash of them that does not depend on their order.
struct Content {
    bool readable = false;
    // -1 stands for a number that is not known, which an empty table's 0 must not be confused
    // with.
    int64_t rows = -1;
    std::string hash;
};

// One reported difference. A count of -1 means that the object does not exist on that side or that
// its rows could not be counted.
struct Change {
    std::string object, type, change;
    int64_t rows_before = -1, rows_after = -1;
};

// Automatic indexes have no CREATE text in sqlite_master and are left out by the NULL test. The
// order by name keeps a table's index texts in the same order in both listings, so unchanged
// definitions compare equal.
constexpr const char* kSqliteListing =
    "SELECT type, name, tbl_name, sql FROM main.sqlite_master WHERE type IN ('table', 'view', "
    "'index') AND sql IS NOT NULL ORDER BY name";

// Tables, views and indexes of every schema the catalog views show, with each index's table.
constexpr const char* kPgListing =
    "SELECT CASE c.relkind WHEN 'r' THEN 'table' WHEN 'v' THEN 'view' ELSE 'index' END, "
    "n.nspname || '.' || c.relname, (SELECT tn.nspname || '.' || tc.relname FROM "
    "pg_catalog.pg_index x JOIN pg_catalog.pg_class tc ON tc.oid = x.indrelid JOIN "
    "pg_catalog.pg_namespace tn ON tn.oid = tc.relnamespace WHERE x.indexrelid = c.oid), CASE "
    "c.relkind WHEN 'v' THEN pg_catalog.pg_get_viewdef(c.oid) WHEN 'i' THEN "
    "pg_catalog.pg_get_indexdef(c.oid) ELSE (SELECT string_agg(a.attname || ' ' || "
    "pg_catalog.format_type(a.atttypid, a.atttypmod) || CASE WHEN a.attnotnull THEN ' NOT NULL' "
    "ELSE '' END || COALESCE(' DEFAULT ' || pg_catalog.pg_get_expr(d.adbin, d.adrelid), ''), ', ' "
    "ORDER BY a.attnum) FROM pg_catalog.pg_attribute a LEFT JOIN pg_catalog.pg_attrdef d ON "
    "d.adrelid = a.attrelid AND d.adnum = a.attnum WHERE a.attrelid = c.oid AND a.attnum > 0 AND "
    "NOT a.attisdropped) || COALESCE((SELECT '; ' || string_agg(k.conname || ' ' || "
    "pg_catalog.pg_get_constraintdef(k.oid), ', ' ORDER BY k.conname) FROM "
    "pg_catalog.pg_constraint k WHERE k.conrelid = c.oid), '') END FROM pg_catalog.pg_class c "
    "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE c.relkind IN ('r', 'v', 'i') "
    "AND n.nspname NOT IN ('public', 'information_schema', 'SYSQMX', 'MRSYS') AND n.nspname NOT "
    "LIKE 'pg\\_%' ORDER BY 2";

// Doubles each quote inside the name: a"b becomes "a""b".
std::string sqlite_quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Errors met while listing or hashing also pass through note_state, so a full lock table is
// noticed when the comparison itself runs into it.
Outcome engine_failure(const engine::Error& e) {
    note_state(e.sqlstate);
    return from_engine(e);
}

// Runs a query of the engine's own SQL and hands each row to `row`.
template <typename RowFn>
Outcome each_row(engine::Connection& c, const std::string& sql, RowFn row) {
    engine::Error err;
    auto st = c.prepare(sql, err);
    if (!st) return engine_failure(err);
    for (;;) {
        engine::Step r = st->step();
        if (r == engine::Step::Done) break;
        // Rows handed over before the failure are not taken back, so a caller has to look at the
        // outcome before it uses what it gathered.
        if (r == engine::Step::Failed) {
            Outcome o = engine_failure(st->error());
            st->reset();
            return o;
        }
        row(*st);
    }
    st->reset();
    return Outcome{};
}

Outcome list_objects(engine::Connection& c, Listing& out) {
    const bool pg = c.dialect() == sql::Dialect::Postgres;
    // Indexes are set aside because rows arrive by name and an index can come before its table.
    std::vector<std::pair<std::string, std::string>> indexes;  // (table, definition)
    Outcome o = each_row(c, pg ? kPgListing : kSqliteListing, [&](const engine::Statement& st) {
        std::string type = st.column_text(0), name = st.column_text(1);
        if (type == "index") {
            indexes.emplace_back(st.column_text(2), st.column_text(3));
        } else if ((type == "table" || type == "view") && name.find('.') != std::string::npos) {
            // The name has a dot here. On SQLite a table or view without one stays out of the
            // listing, and so do its indexes, whose table is then not found below.
            out[name] = Definition{type, st.column_text(3)};
        }
    });
    if (!o.ok()) return o;
    for (const auto& [table, text] : indexes) {
        auto it = out.find(table);
        if (it != out.end()) it->second.text += "\n" + text;
    }
    return o;
}

// 64-bit FNV-1a.
uint64_t fnv(uint64_t h, const void* data, size_t n) {
    // `h` is the hash so far, which lets calls be chained over the parts of a row. The
    // multiplication wraps modulo 2^64.
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

// On SQLite the whole of S.N is a single quoted identifier, "S.N", with the dot as part of the
// table's name.
std::string object_sql(engine::Connection& c, const std::string& object) {
    return c.dialect() == sql::Dialect::Postgres ? sql::pg::object(object) : sqlite_quoted(object);
}

// The number of rows a view shows (its rows are its tables' and are not compared).
Content view_rows(engine::Connection& c, const std::string& object) {
    Content out;
    Outcome o = each_row(c, "SELECT COUNT(*) FROM " + object_sql(c, object),
                         [&](const engine::Statement& st) { out.rows = st.column_int(0); });
    // A view that cannot be queried is not an error of the comparison: it counts as unreadable,
    // with -1 rows.
    out.readable = o.ok();
    if (!out.readable) out.rows = -1;
    return out;
}

// The rows of a table: PostgreSQL adds up a hash of each row's text on the server; on SQLite
// each row's values (type and bytes) are hashed here and added up. A view: its row count.
Content fingerprint(engine::Connection& c, const std::string& object, const std::string& type) {
    if (type == "view") return view_rows(c, object);
    Content out;
    Outcome o;
    if (c.dialect() == sql::Dialect::Postgres) {
        // PostgreSQL sums bigint values as numeric, so the total does not overflow however many
        // rows there are. The sum over an empty table is null, which COALESCE turns into 0.
        o = each_row(c,
                     "SELECT count(*), COALESCE(sum(pg_catalog.hashtextextended(zbk_row::text, "
                     "0)), 0)::text FROM " +
                         sql::pg::object(object) + " AS zbk_row",
                     [&](const engine::Statement& st) {
                         out.rows = st.column_int(0);
                         out.hash = st.column_text(1);
                     });
    } else {
        // Row hashes are added, not XORed: two equal rows contribute 2h, where XOR would cancel
        // them to 0. Addition also makes the order of the rows irrelevant, and unsigned overflow
        // simply wraps.
        uint64_t sum = 0;
        int64_t rows = 0;
        o = each_row(c, "SELECT * FROM " + sqlite_quoted(object), [&](const engine::Statement& st) {
            uint64_t h = 14695981039346656037ull;
            for (int i = 0; i < st.column_count(); ++i) {
                // The type goes into the hash so that values with the same text but different
                // types, such as the number 1 and the text '1', do not count as equal.
                auto type = static_cast<unsigned char>(st.column_type(i));
                h = fnv(h, &type, 1);
                std::string v = type == static_cast<unsigned char>(engine::ColumnType::Bytes)
                                    ? st.column_bytes(i)
                                    : st.column_text(i);
                // Hashing the length before the bytes fixes where each value ends, so bytes moving
                // from one column to its neighbour change the hash. The native byte order of `n`
                // does no harm, since hashes are compared within one process.
                uint64_t n = v.size();
                h = fnv(fnv(h, &n, sizeof n), v.data(), v.size());
            }
            sum += h;
            ++rows;
        });
        out.rows = rows;
        out.hash = std::to_string(sum);
    }
    out.readable = o.ok();
    if (!out.readable) out.rows = -1;
    return out;
}

// One server of the rehearsal and what it keeps of the server's first state.
class Tracker final : public WriteObserver {
public:
    Tracker(std::string key, std::string name) : key_(std::move(key)), name_(std::move(name)) {}
    const std::string& key() const { return key_; }
    const std::string& name() const { return name_; }

    // Has to run before the program's first statement on the server. It reads definitions alone;
    // rows are read later, in before_write, for the objects that get written.
    Outcome snapshot(engine::Connection& c) { return list_objects(c, before_); }

    // Runs on the session's own connection before the statement does, so it still sees the old
    // rows. Index statements leave rows alone and need no fingerprint.
    void before_write(Session& s, sql::Kind kind, const std::string& object) override {
        if (kind == sql::Kind::CreateIndex || kind == sql::Kind::DropIndex || object.empty())
            return;
        // A second write must not replace the kept fingerprint, which would then hold rows the
        // rehearsal has already altered.
        if (!written_.insert(object).second) return;
        // An object missing from the first listing was created during the rehearsal and has no
        // earlier rows to keep.
        auto it = before_.find(object);
        if (it != before_.end())
            first_rows_[object] = fingerprint(s.connection(), object, it->second.type);
    }

    // Goes through the union of the names before and after, in sorted order. Example: 10 rows
    // deleted and 10 others inserted give 10 before and 10 after but another hash, so the table is
    // "changed"; a row inserted and deleted again leaves count and hash as they were and reports
    // nothing.
    Outcome compare(engine::Connection& c, std::vector<Change>& out) const {
        Listing after;
        Outcome o = list_objects(c, after);
        if (!o.ok()) return o;
        std::set<std::string> names;
        for (const auto& [n, d] : before_) names.insert(n);
        for (const auto& [n, d] : after) names.insert(n);
        for (const std::string& n : names) {
            auto b = before_.find(n);
            auto a = after.find(n);
            bool was = b != before_.end(), is = a != after.end();
            if (was && is && b->second.type == a->second.type) {
                bool redefined = b->second.text != a->second.text;
                bool written = written_.count(n) != 0;
                // Skips the costly reading of rows where nothing can differ: the definition is the
                // same and no write was seen, or the object is a view, whose rows are not
                // compared.
                if (!redefined && (!written || a->second.type == "view")) continue;
                Content now = fingerprint(c, n, a->second.type);
                // Without a write the present rows are also the first ones. A table of 10 rows
                // that just gained an index is reported as changed with 10 before and 10 after.
                Content first = written ? first_of(n) : now;
                bool rows_differ = a->second.type == "table" &&
                                   (first.readable != now.readable || first.rows != now.rows ||
                                    first.hash != now.hash);
                if (redefined || rows_differ)
                    out.push_back({n, a->second.type, "changed", first.rows, now.rows});
                continue;
            }
            // Both tests can hold: a table replaced by a view of the same name is reported as
            // dropped and then as created.
            if (was) out.push_back({n, b->second.type, "dropped", first_of(n).rows, -1});
            if (is)
                out.push_back(
                    {n, a->second.type, "created", -1, fingerprint(c, n, a->second.type).rows});
        }
        return Outcome{};
    }

private:
    // An object without a kept fingerprint yields the default Content, unreadable and with -1
    // rows.
    Content first_of(const std::string& n) const {
        auto it = first_rows_.find(n);
        return it == first_rows_.end() ? Content{} : it->second;
    }

    std::string key_;
    std::string name_;
    Listing before_;
    // Names seen by before_write, including objects created during the rehearsal, which have no
    // entry in first_rows_.
    std::set<std::string> written_;
    std::map<std::string, Content> first_rows_;
};

struct State {
    bool active = false;
    // Once set, it stays set until the state is replaced, and `end` then makes no further
    // comparison.
    bool lock_table_full = false;
    // Owns the trackers that sessions point to as their observers, so a tracker has to outlive its
    // session.
    std::vector<std::unique_ptr<Tracker>> servers;  // in the order of their first CONNECT
    // Sessions that are not current, by their tracker's key. They stay connected so that a later
    // CONNECT finds their uncommitted work.
    std::map<std::string, std::unique_ptr<Session>> parked;
    std::set<std::string> logins;  // server key, user and password digest of checked logins
};

State& state() {
    static State s;
    return s;
}

// The cast relies on the observer being a Tracker, as set by `connect`. It is null for a session
// outside the rehearsal.
Tracker* tracker_of(const Session& s) { return static_cast<Tracker*>(s.observer()); }

// SHA-256 as lower-case hex, two digits a byte: 0xA3 becomes "a3". It lets `logins` recognise a
// password without keeping its text.
std::string digest(std::string_view text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), md, &n, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

// Appends the number of locks each PostgreSQL connection holds to the file ZBK_REHEARSAL_LOCKS
// names, for measuring what a rehearsal needs of max_locks_per_transaction.
void report_locks(Session& s, const std::string& server) {
    const char* file = std::getenv("ZBK_REHEARSAL_LOCKS");
    if (!file || !*file || s.connection().dialect() != sql::Dialect::Postgres) return;
    // Stays -1 in the written line when the query fails, as its outcome is not looked at.
    int64_t locks = -1;
    each_row(s.connection(),
             "SELECT count(*) FROM pg_catalog.pg_locks WHERE pid = pg_catalog.pg_backend_pid()",
             [&](const engine::Statement& st) { locks = st.column_int(0); });
    if (FILE* f = std::fopen(file, "a")) {
        std::fprintf(f, "%s %lld\n", server.c_str(), static_cast<long long>(locks));
        std::fclose(f);
    }
}

}  // namespace

bool active() { return state().active; }

Outcome begin(bool connected) {
    // A session opened earlier would have no tracker, and its first state could no longer be
    // taken.
    if (connected) return failure("08002", {}, "A rehearsal starts before the first connection.");
    State& s = state();
    // Also clears a lock_table_full that note_state set outside a rehearsal.
    s = State{};
    s.active = true;
    return Outcome{};
}

void note_state(const std::string& sqlstate) {
    // PostgreSQL reports a full lock table with this state. It is remembered here because the
    // program may handle the error and carry on.
    if (sqlstate == "53200") state().lock_table_full = true;
}

// Leaves `current` empty in either case. A session with a tracker is kept connected under its key;
// one without is closed.
void park(std::unique_ptr<Session>& current) {
    if (!current) return;
    current->drop_statements();
    Tracker* t = tracker_of(*current);
    if (!t) {
        current.reset();
        return;
    }
    state().parked[t->key()] = std::move(current);
}

// Returns to the kept connection when the server was connected before, otherwise opens one and
// takes the server's first state. A second connection would not see the first one's uncommitted
// changes.
Outcome connect(const fs::path& instance, const std::string& server, const std::string& user,
                std::string_view login, const Opener& open, std::unique_ptr<Session>& current) {
    State& st = state();
    std::string key = servers::identity(instance, server);
    std::string login_key = key + " " + user + " " + digest(login);
    std::unique_ptr<Session>* kept = nullptr;
    if (!key.empty()) {
        if (current && tracker_of(*current) && tracker_of(*current)->key() == key)
            kept = &current;
        else if (auto it = st.parked.find(key); it != st.parked.end())
            kept = &it->second;
    }
    if (kept) {
        // A login not seen yet is checked on a connection of its own, which then ends.
        if (!st.logins.count(login_key)) {
            // A refused login returns before `current` and the parked sessions are touched.
            std::unique_ptr<Session> check;
            Outcome o = open(check);
            if (!o.ok()) return o;
            st.logins.insert(login_key);
        }
        // Taken out of its place before park runs: if the kept session is the current one,
        // `current` is now empty and park does nothing instead of storing it away.
        std::unique_ptr<Session> s = std::move(*kept);
        if (kept != &current) st.parked.erase(key);
        park(current);
        s->drop_statements();
        Outcome o = s->rename(server, user);
        current = std::move(s);
        return o;
    }
    std::unique_ptr<Session> s;
    Outcome o = open(s);
    if (!o.ok()) return o;
    auto tracker = std::make_unique<Tracker>(key.empty() ? "server " + server : key, server);
    // The steps up to the snapshot work on the new session alone, so a failure leaves `current` as
    // it was.
    o = s->enter_rehearsal(tracker.get());
    if (o.ok()) o = tracker->snapshot(s->connection());
    if (!o.ok()) return o;
    st.logins.insert(login_key);
    // Moving the unique_ptr does not move the Tracker, so the pointer given to enter_rehearsal
    // stays valid.
    st.servers.push_back(std::move(tracker));
    park(current);
    current = std::move(s);
    return Outcome{};
}

Outcome end(const zbk_rehearsal_sink* sink, std::unique_ptr<Session>& current) {
    State& st = state();
    if (!st.active) return Outcome{};
    // Puts the current session with the others, so that the loop finds them all in `parked`.
    park(current);
    Outcome result;
    // Changes are collected for all servers before the sink is called, so a comparison that fails
    // midway does not leave it with half a report.
    std::vector<std::vector<Change>> changes(st.servers.size());
    for (size_t i = 0; i < st.servers.size(); ++i) {
        auto it = st.parked.find(st.servers[i]->key());
        if (it == st.parked.end()) continue;
        Session& s = *it->second;
        // A real run ends with its last unit of work uncommitted: it is rolled back.
        s.rollback();
        // After a failure the remaining servers are still rolled back, but no longer compared. The
        // first failure is the one kept.
        if (!st.lock_table_full && result.ok()) {
            Outcome o = st.servers[i]->compare(s.connection(), changes[i]);
            if (!o.ok()) result = o;
        }
        report_locks(s, st.servers[i]->name());
    }
    // Tested after the loop because a comparison can itself fill the lock table. This message then
    // replaces the failure that the comparison returned.
    if (st.lock_table_full)
        result = failure(
            "53200", {"max_locks_per_transaction"},
            "The server's lock table is exhausted: the rehearsal holds a lock on every "
            "object it touches until its end (max_locks_per_transaction).");
    if (result.ok() && sink) {
        for (size_t i = 0; i < st.servers.size(); ++i) {
            const std::string& server = st.servers[i]->name();
            // Called for a server without changes too, so the sink learns of each server the
            // rehearsal connected to.
            if (sink->server) sink->server(sink->context, server.c_str());
            for (const Change& c : changes[i]) {
                // The strings belong to `changes` and the tracker and are gone once `end` returns;
                // a sink that needs them longer has to copy them.
                zbk_change z{server.c_str(),   c.object.c_str(), c.type.c_str(),
                             c.change.c_str(), c.rows_before,    c.rows_after};
                if (sink->change) sink->change(sink->context, &z);
            }
        }
    }
    // Ending a connection rolls its transaction back.
    st.parked.clear();
    // The assignment replaces `servers` before `parked`. With the sessions already ended above,
    // none is left pointing to a destroyed tracker.
    st = State{};
    return result;
}

}  // namespace zbk::rehearsal
