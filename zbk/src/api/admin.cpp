// The admin interface: instance set-up, configuration, server files, users and running SQL as
// the owner of the files.
#include "zbk/admin.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>

#include "common/instance.h"
#include "common/names.h"
#include "session/servers.h"
#include "session/session.h"
#include "translate.h"

namespace fs = std::filesystem;

namespace zbk::admin {

namespace {

// Carries out the administration calls on an instance directory and its servers. The inner
// functions report through Outcome, and status_of turns that into the Status callers see. Calls
// that take names or settings check them first and return the first failure before anything is
// changed. run_sql has the longest path: it finds the user, opens one Session, passes each
// statement through run_one and then commits or rolls back the whole script.
Status status_of(const Outcome& o) {
    Status s;
    s.sqlstate = o.sqlstate;
    s.sqlcode = o.sqlcode;
    s.message = o.message;
    return s;
}

Status fail(std::string_view state, std::vector<std::string> tokens, std::string message = {}) {
    return status_of(failure(state, std::move(tokens), std::move(message)));
}

// A statement text that is a query: its first word (after blanks and parentheses) is SELECT.
bool is_query_text(const std::string& text) {
    size_t i = text.find_first_not_of(" \t\r\n(");
    // Guards the loop below, which reads six characters without testing for the end.
    if (i == std::string::npos || text.size() - i < 6) return false;
    std::string word;
    for (size_t k = i; k < i + 6; ++k)
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(text[k])));
    // The character after the word is tested so that SELECTED does not count. Text that starts
    // with a comment or another word gives false, even if it is a query.
    return word == "SELECT" &&
           (text.size() == i + 6 || !std::isalnum(static_cast<unsigned char>(text[i + 6])));
}

// A server name as stored, or the failure naming it.
std::optional<std::string> server_name(std::string_view name, Status& why) {
    Outcome o;
    std::optional<std::string> n = check_short_name(name, &o);
    // why is written only on failure, so a caller can pass one Status through several checks. User
    // ids and schemas go through this same check.
    if (!n) why = status_of(o);
    return n;
}

Status need_instance(const fs::path& instance) {
    // With the error code given, is_directory does not throw; a path that cannot be examined is
    // reported like a missing one.
    std::error_code ec;
    if (fs::is_directory(instance, ec)) return Status{};
    std::string msg = "the instance " + instance.string() +
                      " does not exist (create it with zbk init)";
    return fail("58004", {msg}, msg);
}

std::vector<Cell> row_cells(const engine::Statement& row) {
    std::vector<Cell> cells;
    for (int i = 0; i < row.column_count(); ++i) {
        Cell c;
        switch (row.column_type(i)) {
            // A null leaves the Cell as it was constructed.
            case engine::ColumnType::Null: break;
            case engine::ColumnType::Bytes:
                c.kind = Cell::Kind::Bytes;
                c.value = row.column_bytes(i);
                break;
            // Numbers and other kinds that are not bytes are delivered as text too.
            default:
                c.kind = Cell::Kind::Text;
                c.value = fetched_text(row, i);
                break;
        }
        cells.push_back(std::move(c));
    }
    return cells;
}

// One statement of `zbk sql`, in slot 1: a SELECT is opened and fetched to its end.
void run_one(Session& s, StatementResult& r) {
    // The caller must have set r.text. The session decides after prepare whether this is a query;
    // is_query_text plays no part here.
    Outcome o = s.prepare(1, r.text);
    if (o.ok() && s.slot_is_query(1)) {
        r.is_query = true;
        r.columns = s.column_names(1);
        o = s.open_cursor(1, {});
        while (o.ok()) {
            const engine::Statement* row = nullptr;
            Outcome f = s.fetch(1, row);
            if (!row) {
                // Running out of rows is the normal end and leaves o successful. Any other outcome
                // without a row becomes the statement's status, and the rows read before it stay
                // in r.
                if (!f.no_row()) o = f;
                break;
            }
            r.rows.push_back(row_cells(*row));
        }
        // Reached after a failed open or fetch as well as at the normal end.
        s.close_cursor(1);
    } else if (o.ok()) {
        o = s.execute(1, {});
        r.rows_affected = o.rows;
    }
    r.status = status_of(o);
}

}  // namespace

fs::path default_instance() { return instance_dir(); }

Status init(const fs::path& instance) {
    std::error_code ec;
    std::string why;
    if (!make_instance_dirs(instance, why)) {
        std::string msg = "cannot create " + instance.string() + ": " + why;
        return fail("58004", {msg}, msg);
    }
    fs::path conf = config_file(instance);
    // An existing configuration file is left alone, so init can be run again on an instance
    // without losing its settings.
    if (!fs::exists(conf, ec) && !write_file_atomic(conf, "")) {
        std::string msg = "cannot write " + conf.string();
        return fail("58004", {msg}, msg);
    }
    return Status{};
}

Status read_config(const fs::path& instance, Config& out) {
    zbk::Config c;
    Outcome o = load_config(instance, c);
    // out is filled even when loading failed, so the returned Status has to be looked at before
    // its values are used.
    out = Config{c.user, c.default_server};
    return status_of(o);
}

Status set_config(const fs::path& instance, std::string_view key, std::string_view value) {
    Status s = need_instance(instance);
    if (!s.ok()) return s;
    // The qualification is needed: without it the name would find this function, which would call
    // itself. The same holds in open_to_others.
    return status_of(zbk::set_config(instance, key, value));
}

Status create_server(const fs::path& instance, std::string_view name, std::string_view platform,
                     std::string_view version) {
    // Goes on to the longer overload, which does the checking.
    return create_server(instance, name, platform, version, "sqlite", "");
}

Status create_server(const fs::path& instance, std::string_view name, std::string_view platform,
                     std::string_view version, std::string_view engine, std::string_view conninfo) {
    // Engine, name, platform and version are checked in this order, and servers::create is reached
    // only when all four pass.
    Status why = status_of(servers::check_engine(engine, conninfo));
    if (!why.ok()) return why;
    std::optional<std::string> n = server_name(name, why);
    if (!n) return why;
    const Platform* p = platform_by_name(platform);
    if (!p) {
        std::string msg = "unknown platform \"" + std::string(platform) + "\" (" +
                          platform_names() + ")";
        return fail("22023", {std::string(platform)}, msg);
    }
    // The size is tested first so that both positions exist. 09 passes; 9, 1a and 100 are refused.
    if (version.size() != 2 || !std::isdigit(static_cast<unsigned char>(version[0])) ||
        !std::isdigit(static_cast<unsigned char>(version[1])))
        return fail("22023", {std::string(version)},
                    "the version must be two digits, not \"" + std::string(version) + "\"");
    return status_of(
        servers::create(instance, *n, *p, std::string(version), engine, std::string(conninfo)));
}

Status drop_server(const fs::path& instance, std::string_view name) {
    Status why;
    std::optional<std::string> n = server_name(name, why);
    if (!n) return why;
    return status_of(servers::drop(instance, *n));
}

// A server that cannot be opened does not stop the listing. It keeps its entry with its own
// status, and the result is the first such failure, so out can be complete although the returned
// Status is not ok.
Status list_servers(const fs::path& instance, std::vector<ServerEntry>& out) {
    out.clear();
    Status s = need_instance(instance);
    if (!s.ok()) return s;
    Status result;
    for (const auto& name : servers::names(instance)) {
        ServerEntry entry;
        entry.name = name;
        // Declared before conn and so destroyed after it, since open is given its address. Both
        // live for one round, so a connection does not outlast its entry.
        engine::Registers regs;
        std::unique_ptr<engine::Connection> conn;
        ServerInfo info;
        // Read apart from open, so that engine and location are filled in for a server that fails
        // to open.
        servers::Description where = servers::describe(instance, name);
        entry.engine = where.engine;
        entry.location = where.location;
        Outcome o = servers::open(instance, name, &regs, conn, info);
        if (o.ok()) {
            // info.platform is a pointer and is followed only after a successful open.
            entry.platform = info.platform->name;
            entry.signature = info.signature;
        } else {
            entry.status = status_of(o);
            if (result.ok()) result = entry.status;
        }
        out.push_back(std::move(entry));
    }
    return result;
}

std::string open_to_others(const fs::path& instance, unsigned& mode) {
    return zbk::open_to_others(instance, mode);
}

Status set_user(const fs::path& instance, std::string_view server, std::string_view userid,
                std::string_view password) {
    Status why;
    std::optional<std::string> n = server_name(server, why);
    if (!n) return why;
    std::optional<std::string> user = server_name(userid, why);
    if (!user) return why;
    if (password.empty()) return fail("22023", {"password"}, "the password is empty");
    // The size counts bytes, not characters: 255 pass and 256 are refused.
    if (password.size() > 255)
        return fail("22023", {"password"}, "the password is longer than 255 bytes");
    return status_of(servers::set_user(instance, *n, *user, password));
}

std::vector<std::string> split_script(std::string_view script) { return sql::split_script(script); }

Status run_sql(const fs::path& instance, std::string_view server, std::string_view schema,
               const std::vector<std::string>& statements,
               const std::function<void(const StatementResult&)>& each) {
    Status why;
    std::optional<std::string> n = server_name(server, why);
    if (!n) return why;
    std::string user;
    // Without a schema the configured user is taken, and the configuration is read only in that
    // case. The chosen name is then passed to Session::open twice.
    if (schema.empty()) {
        zbk::Config cfg;
        Outcome o = load_config(instance, cfg);
        if (!o.ok()) return status_of(o);
        user = cfg.user;
    } else {
        std::optional<std::string> u = server_name(schema, why);
        if (!u) return why;
        user = *u;
    }
    std::unique_ptr<Session> s;
    Outcome o = Session::open(instance, *n, user, user, s);
    if (!o.ok()) return status_of(o);
    // A script of queries reads beside any writer without waiting for it.
    s->set_reader(std::all_of(statements.begin(), statements.end(), is_query_text));
    Status result;
    int number = 0;
    // A failure does not end the loop: the later statements still run and are reported, though
    // their work will be rolled back.
    for (const auto& text : statements) {
        StatementResult r;
        r.number = ++number;
        r.text = text;
        run_one(*s, r);
        // Only the first failure is kept. If statements 2 and 4 of 5 fail, the result is that of
        // statement 2, and each still receives all five.
        if (!r.status.ok() && result.ok()) result = r.status;
        // Called for failed statements too, and before the script is committed, so a statement
        // reported as successful can still be undone below. An empty function is skipped.
        if (each) each(r);
    }
    if (!result.ok()) {
        // The script is one unit: a single failed statement takes back the work of those that
        // succeeded.
        s->rollback();
        return result;
    }
    // The commit itself can fail, and its outcome is then the result although each statement was
    // reported as successful.
    return status_of(s->commit());
}

}  // namespace zbk::admin
