// PostgreSQL servers: the instance's record of each, the administrator connection, the set-up
// of a new database (owner role, runtime table, catalog views), opening one for a session, its
// users and dropping it. Names spliced into statements are always quoted; values travel as
// parameters.
#include "postgres/pg_server.h"

#include <libpq-fe.h>

#include <fstream>
#include <initializer_list>

#include "common/instance.h"
#include "common/outcome.h"
#include "pg_dialect.h"
#include "postgres/pg_engine.h"
#include "postgres/pg_views.h"

namespace fs = std::filesystem;

namespace zbk {

namespace {

// The key and its separator as one prefix: create_pg_server writes the record's line with it and
// pg_conninfo finds that line by it, so a change here makes existing records unreadable.
constexpr const char* kRecordKey = "conninfo = ";

// A 58004 failure whose one token is the whole message, since these faults have no object to name.
Outcome fault(const std::string& msg) { return failure("58004", {msg}, msg); }

// The quoted form of a role or database name for splicing into a statement. The values sent as
// parameters, such as a rolname to look up, must stay unquoted.
std::string q(const std::string& name) { return sql::pg::object(name); }

// The keywords and values of a connection string; false with `why` when it does not parse.
bool parse_conninfo(const std::string& text, engine::PgParams& out, std::string& why) {
    out.clear();
    // libpq allocates both the option array and the error text, so each path frees its own: the
    // text with PQfreemem, the array with PQconninfoFree. The text can be null when memory ran
    // out, hence the fallback wording.
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(text.c_str(), &err);
    if (!opts) {
        why = err ? err : "cannot parse the connection string";
        while (!why.empty() && why.back() == '\n') why.pop_back();
        PQfreemem(err);
        return false;
    }
    // The array ends at a null keyword and lists every keyword libpq knows. Only those with a
    // non-empty value are kept, so "password=" counts as no password at all.
    for (PQconninfoOption* o = opts; o->keyword; ++o)
        if (o->val && *o->val) out.emplace_back(o->keyword, o->val);
    PQconninfoFree(opts);
    return true;
}

// An absent key gives an empty string. parse_conninfo drops empty values, so for parsed parameters
// empty means the key was not given.
std::string value_of(const engine::PgParams& p, const std::string& key) {
    for (const auto& [k, v] : p)
        if (k == key) return v;
    return "";
}

// Replaces in place or appends, so that a key put twice stays one entry and the later value wins.
void put(engine::PgParams& p, const std::string& key, const std::string& value) {
    for (auto& [k, v] : p)
        if (k == key) {
            v = value;
            return;
        }
    p.emplace_back(key, value);
}

bool has_password(const engine::PgParams& p) { return !value_of(p, "password").empty(); }

// Where the server is (host, port, dbname...) from its own string; who connects, from the
// administrator's. `dbname` replaces the database when not empty.
Outcome admin_params(const fs::path& instance, const engine::PgParams& server,
                     const std::string& dbname, engine::PgParams& out) {
    Config cfg;
    Outcome o = load_config(instance, cfg);
    if (!o.ok()) return o;
    engine::PgParams admin;
    std::string why;
    if (!parse_conninfo(cfg.pg_admin, admin, why)) return fault("pg_admin in zbk.conf: " + why);
    if (has_password(admin))
        return fault("pg_admin in zbk.conf must not hold a password (use a libpq password file)");
    // The server's pairs come first and the administrator's overwrite them, except the four that
    // say where to go. With a server "host=db1 user=x dbname=shop" and pg_admin "host=local
    // user=root", the result is host=db1, dbname=shop, user=root.
    out = server;
    for (const auto& [k, v] : admin)
        if (k != "host" && k != "hostaddr" && k != "port" && k != "dbname") put(out, k, v);
    // Applied after the merge so that the caller's database replaces the one in the server's
    // string.
    if (!dbname.empty()) put(out, "dbname", dbname);
    put(out, "application_name", "zbk");
    return Outcome{};
}

Outcome connect(const engine::PgParams& params, const std::string& server,
                std::unique_ptr<engine::Connection>& conn) {
    engine::Error err;
    // The connection is assigned before the check, so `conn` is null after any failure, whatever
    // it held before.
    conn = engine::open_pg(params, err);
    if (conn) return Outcome{};
    // The server's name, then libpq's reason (SQLERRMC shows both, in the trace too).
    if (err.sqlstate == "28000") return failure("28000", {server}, err.message);
    if (err.sqlstate == "08001")
        return failure("08001", {server, err.token},
                       "Server " + server + " cannot be reached: " + err.message);
    return failure(err.sqlstate, {server, err.token},
                   "Server " + server + " refused the connection: " + err.token);
}

Outcome exec(engine::Connection& conn, const std::string& sql) {
    engine::Error err;
    if (conn.exec(sql, err)) return Outcome{};
    return from_engine(err);
}

// For a database "shop" the owner role is "shop_owner" and the user "ann" is the role "ann@shop".
// Roles are shared by a whole PostgreSQL cluster, so the database's name keeps equal user names of
// two databases apart. drop_pg_server recognises users by this "@" ending.
std::string owner_role(const std::string& db) { return db + "_owner"; }
std::string user_role(const std::string& db, const std::string& user) { return user + "@" + db; }

// A server's record once read: the parsed pairs, and the database name taken out of them, which is
// not empty after read_record succeeds.
struct Record {
    engine::PgParams params;
    std::string dbname;
};

Outcome read_record(const fs::path& instance, const std::string& name, Record& r) {
    std::string text;
    Outcome o = pg_conninfo(instance, name, text);
    if (!o.ok()) return o;
    std::string why;
    if (!parse_conninfo(text, r.params, why))
        return fault(pg_record(instance, name).string() + ": " + why);
    r.dbname = value_of(r.params, "dbname");
    // A record written by create_pg_server has a dbname even when the DBA gave none; one without
    // it is refused, because the role names are built from it.
    if (r.dbname.empty()) return fault(pg_record(instance, name).string() + ": no dbname");
    return Outcome{};
}

// The server's record and an administrator connection for it, to the database `dbname` (the
// server's own when empty).
Outcome open_admin(const fs::path& instance, const std::string& name, const std::string& dbname,
                   Record& r, std::unique_ptr<engine::Connection>& conn) {
    // `r` is filled before the connection is tried, so callers can build the role names from
    // r.dbname once this returns success.
    Outcome o = read_record(instance, name, r);
    if (!o.ok()) return o;
    engine::PgParams params;
    o = admin_params(instance, r.params, dbname, params);
    if (!o.ok()) return o;
    return connect(params, name, conn);
}

// A refused step of a create names what the administrator lacked: the message of a refusal
// for want of a privilege (PostgreSQL's 42501) gets the right that the step needs.
Outcome needs(Outcome o, const std::string& right) {
    // An unmapped state comes as 58004 with the text "PostgreSQL 42501: ...".
    bool denied = o.sqlstate == "42501" || o.message.rfind("PostgreSQL 42501:", 0) == 0;
    // Only a refusal for want of a privilege gets the hint; a success or any other failure passes
    // through unchanged, so exec can be wrapped without checking it first.
    if (denied) o.message += "; zbk create needs " + right;
    return o;
}

std::string member_of_owner(const std::string& admin, const std::string& db) {
    return "the administrator " + admin + " to be a member of the owner role " + owner_role(db) +
           ": GRANT " + q(owner_role(db)) + " TO " + q(admin);
}

// The runtime's table and the catalog views, made as the owner role in one unit of work.
Outcome set_up_database(engine::Connection& conn, const std::string& db, const Platform& platform,
                        const std::string& signature, const std::string& admin) {
    std::string existing;
    bool found = false;
    // to_regclass gives NULL for a missing table where a plain cast to regclass would raise an
    // error, so an empty `existing` means the database holds no server yet.
    Outcome o = run_statement(conn, "SELECT CAST(to_regclass('public.zbk_server') AS text)", {},
                              &existing, &found);
    if (o.ok() && !existing.empty())
        return failure("42710", {db}, "The database " + db + " holds a server already.");
    engine::Error err;
    if (o.ok() && !conn.begin(err)) o = from_engine(err);
    // LOCAL limits the role to this unit of work. What follows is created as the owner role and so
    // belongs to it, not to the administrator; SET ROLE works only for a role the administrator is
    // a member of.
    if (o.ok())
        o = needs(exec(conn, "SET LOCAL ROLE " + q(owner_role(db))), member_of_owner(admin, db));
    if (o.ok())
        o = needs(
            exec(conn,
                 "CREATE TABLE public.zbk_server (key text PRIMARY KEY, value text NOT NULL)"),
            "the owner role " + owner_role(db) + " to have CREATE on the schema public of " + db);
    if (o.ok())
        o = run_statement(conn,
                          "INSERT INTO public.zbk_server (key, value) VALUES ('signature', $1)",
                          {signature});
    // Runs in the order pg_catalog_views gives; after the first failure the remaining statements
    // are skipped and that error is kept.
    for (const auto& sql : pg_catalog_views(platform))
        if (o.ok()) o = exec(conn, sql);
    if (o.ok() && !conn.commit(err)) o = from_engine(err);
    // PostgreSQL's CREATE statements are transactional, so a rollback removes the table and the
    // views together and leaves no half-made server behind.
    if (!o.ok()) conn.rollback();
    return o;
}

}  // namespace

fs::path pg_record(const fs::path& instance, const std::string& name) {
    return instance / "servers" / (name + kPgRecordSuffix);
}

bool is_pg_server(const fs::path& instance, const std::string& name) {
    std::error_code ec;
    // With the error code form, a path that cannot be examined counts as no server instead of
    // throwing.
    return fs::is_regular_file(pg_record(instance, name), ec);
}

Outcome pg_conninfo(const fs::path& instance, const std::string& name, std::string& conninfo) {
    std::ifstream in(pg_record(instance, name));
    std::string line;
    while (std::getline(in, line)) {
        // The key must open the line, so the "#" and "engine" lines are passed over, and the first
        // match wins. The rest of the line is taken whole, with any "=" in it.
        if (line.rfind(kRecordKey, 0) == 0) {
            conninfo = line.substr(std::string(kRecordKey).size());
            return Outcome{};
        }
    }
    // Reached both when the record cannot be opened and when it has no conninfo line; both count
    // as a server that cannot be reached.
    return failure("08001", {name});
}

Outcome create_pg_server(const fs::path& instance, const std::string& name,
                         const Platform& platform, const std::string& version,
                         const std::string& conninfo) {
    std::error_code ec;
    if (!fs::is_directory(instance, ec))
        return fault("the instance " + instance.string() +
                     " does not exist (create it with zbk init)");
    {
        PrivateFiles private_files;
        fs::create_directories(instance / "servers", ec);
    }
    if (is_pg_server(instance, name))
        return failure("42710", {name}, "Server " + name + " exists already.");
    // The record keeps the string on one line and getline reads it back, so a line break would cut
    // it short.
    if (conninfo.find_first_of("\r\n") != std::string::npos)
        return failure("22023", {"conninfo"}, "the connection string must be one line");
    engine::PgParams server;
    std::string why;
    if (!parse_conninfo(conninfo, server, why)) return failure("22023", {"conninfo"}, why);
    // The string is written to the record as it was given, so a password in it would end up in
    // that file.
    if (has_password(server))
        return failure("22023", {"conninfo"},
                       "the connection string must not hold a password: users log in with their "
                       "own, the administrator through libpq's password file");
    std::string db = value_of(server, "dbname");
    const bool defaulted = db.empty();
    if (defaulted) {
        // The default database is the server's name in lower case, so "SHOP" gives "shop". The
        // cast to unsigned char matters because tolower is undefined for negative values, which a
        // plain char can hold.
        for (char c : name) db += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        put(server, "dbname", db);
    }

    // The database and its owner role, made through the maintenance database when missing.
    // That connection stays open to undo what this create made when a later step fails.
    engine::PgParams maint;
    // The new database may not exist yet, so the first connection goes to "postgres". Staying out
    // of the new one also lets the undo drop it, since PostgreSQL refuses to drop the database a
    // session is connected to.
    Outcome o = admin_params(instance, server, "postgres", maint);
    if (!o.ok()) return o;
    std::unique_ptr<engine::Connection> conn;
    o = connect(maint, name, conn);
    if (!o.ok()) return o;
    std::string admin;
    bool found = false;
    // The role the server really logged us in as; the hints on missing rights print it in their
    // GRANT statements.
    o = run_statement(*conn, "SELECT CAST(current_user AS text)", {}, &admin, &found);
    bool made_role = false;
    bool made_db = false;
    if (o.ok())
        o = run_statement(*conn, "SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = $1",
                          {owner_role(db)}, nullptr, &found);
    if (o.ok() && !found) {
        o = needs(exec(*conn, "CREATE ROLE " + q(owner_role(db)) + " NOLOGIN"),
                  "CREATEROLE, or the owner role made beforehand: CREATE ROLE " +
                      q(owner_role(db)) + " NOLOGIN; GRANT " + q(owner_role(db)) + " TO " +
                      q(admin));
        // Set only when this call created the role, so the undo leaves alone a role that was there
        // before. made_db works the same way.
        made_role = o.ok();
    }
    if (o.ok())
        o = run_statement(*conn, "SELECT 1 FROM pg_catalog.pg_database WHERE datname = $1", {db},
                          nullptr, &found);
    if (o.ok() && !found) {
        // CREATE DATABASE cannot run inside a transaction block, so these steps cannot share one
        // unit of work, and a later failure has to be undone by explicit drops.
        o = needs(exec(*conn, "CREATE DATABASE " + q(db)), "CREATEDB");
        made_db = o.ok();
    }
    if (o.ok())
        o = needs(exec(*conn, "ALTER DATABASE " + q(db) + " OWNER TO " + q(owner_role(db))),
                  (made_db ? "" : "the database " + db + " to be the administrator's and ") +
                      member_of_owner(admin, db));
    // PostgreSQL lets PUBLIC connect to a new database by default. Taking that away leaves entry
    // to the roles granted it, which is why set_pg_user grants CONNECT to each user.
    if (o.ok())
        o = needs(exec(*conn, "REVOKE ALL ON DATABASE " + q(db) + " FROM PUBLIC"),
                  member_of_owner(admin, db));

    // A PostgreSQL session is bound to one database, so the set-up needs its own connection to the
    // new one. It closes at the end of this block, before the undo, because DROP DATABASE fails
    // while another session is connected.
    if (o.ok()) {
        engine::PgParams params;
        std::unique_ptr<engine::Connection> setup;
        o = admin_params(instance, server, "", params);
        if (o.ok()) o = connect(params, name, setup);
        if (o.ok())
            o = set_up_database(*setup, db, platform,
                                std::string(platform.prefix) + version + "010", admin);
    }

    // The record names the database as the DBA gave it, with the database it defaulted to.
    if (o.ok()) {
        std::string record = conninfo;
        // With "host=db1" and the server name "SHOP" the record holds "host=db1 dbname=shop"; with
        // an empty string, just "dbname=shop".
        if (defaulted) record += (record.empty() ? "" : " ") + std::string("dbname=") + db;
        // Written last, because its presence is what makes is_pg_server true: a create that failed
        // earlier leaves no record to block the next try.
        if (!write_file_atomic(pg_record(instance, name), "# PostgreSQL server " + name +
                                                              "\nengine = postgresql\n" +
                                                              kRecordKey + record + "\n"))
            o = fault("cannot write " + pg_record(instance, name).string());
    }
    if (o.ok()) return o;

    // Undo: the database and the owner role this create made (neither when they were there
    // before it), so that the same create can run again once the cause is mended.
    Outcome undo;
    // The database goes first: it belongs to the owner role, and PostgreSQL refuses to drop a role
    // that still owns something.
    if (made_db) undo = exec(*conn, "DROP DATABASE IF EXISTS " + q(db));
    if (undo.ok() && made_role) undo = exec(*conn, "DROP ROLE IF EXISTS " + q(owner_role(db)));
    // `undo` starts as a success, so when nothing was made neither branch applies and the message
    // stays as it was. The outcome keeps the state of the step that failed; the undo only adds to
    // its text.
    if (!undo.ok())
        o.message += "; undoing the create failed too, drop what is left by hand (" +
                     std::string(made_db ? "database " + db + ", " : "") + "role " +
                     owner_role(db) + "): " + undo.message;
    else if (made_db || made_role)
        o.message += "; " +
                     std::string(made_db && made_role
                                     ? "the database " + db + " and the role " + owner_role(db)
                                 : made_db ? "the database " + db
                                           : "the role " + owner_role(db)) +
                     " it made were dropped again";
    return o;
}

Outcome open_pg_server(const fs::path& instance, const std::string& name,
                       const engine::Registers* regs, const std::string* password,
                       std::unique_ptr<engine::Connection>& conn, ServerInfo& info) {
    Record r;
    Outcome o = read_record(instance, name, r);
    if (!o.ok()) return o;
    engine::PgParams params;
    // With a password this is a user's login: the server's own string plus the user's role,
    // without reading pg_admin. Without one it is the administrator's. `regs` must not be null in
    // either case, since its fields are bound below.
    if (password) {
        params = r.params;
        put(params, "user", user_role(r.dbname, regs->user));
        put(params, "password", *password);
        put(params, "application_name", "zbk");
    } else {
        o = admin_params(instance, r.params, "", params);
        if (!o.ok()) return o;
    }
    o = connect(params, name, conn);
    if (!o.ok()) return o;
    // One round trip: the owner role, the registers' settings, the lock wait, the text forms of
    // dates and bytes, commits that do not wait for the disk (the runtime makes its own durable
    // points), and the product signature.
    std::string signature;
    bool found = false;
    engine::Error err;
    // The third argument of set_config, false, makes each setting last for the session and not
    // just for this statement. The result has ten columns: nine settings, then the signature.
    auto st = conn->prepare(
        "SELECT set_config('role', $1, false), set_config('zbk.server', $2, false), "
        "set_config('zbk.user', $3, false), set_config('zbk.schema', $4, false), "
        "set_config('lock_timeout', $5, false), set_config('datestyle', 'ISO, YMD', false), "
        "set_config('bytea_output', 'hex', false), set_config('standard_conforming_strings', "
        "'on', false), set_config('synchronous_commit', 'off', false), "
        "(SELECT value FROM public.zbk_server WHERE key = 'signature')",
        err);
    if (!st) {
        // From here on each failure also drops the connection, so the caller is not left with a
        // session that is only partly set up.
        conn.reset();
        return fault("server " + name + ": " + err.message);
    }
    // In the order of $1 to $5, which bind_text counts from 0. Everything the session creates
    // later belongs to the owner role, whichever user logged in.
    const std::string values[] = {owner_role(r.dbname), regs->server, regs->user, regs->schema,
                                  std::to_string(engine::lock_timeout_ms())};
    for (int i = 0; i < 5; ++i) st->bind_text(i, values[i]);
    engine::Step s = st->step();
    found = s == engine::Step::Row;
    // Columns count from 0, so the tenth one, the signature, is 9.
    if (found) signature = st->column_text(9);
    // The reason is copied out before the statement is released. When the step did return a row,
    // the only failure left is a signature that names no platform, hence the default text.
    std::string msg = s == engine::Step::Failed ? st->error().message : "no product signature";
    // The statement goes before the connection it was prepared on, which may be reset just below.
    st.reset();
    const Platform* platform = platform_by_signature(signature);
    if (!platform) {
        conn.reset();
        return fault("server " + name + ": " + msg);
    }
    std::string conninfo;
    // Read again because the Record keeps only the parsed pairs, while ServerInfo carries the
    // string as written.
    pg_conninfo(instance, name, conninfo);
    info = ServerInfo{name, signature, platform, "postgresql", conninfo};
    return Outcome{};
}

Outcome drop_pg_server(const fs::path& instance, const std::string& name) {
    Record r;
    std::unique_ptr<engine::Connection> conn;
    // Connected to "postgres", since a session cannot drop the database it is in.
    Outcome o = open_admin(instance, name, "postgres", r, conn);
    if (!o.ok()) return o;
    // The database goes before the roles: the owner role owns it and the users hold CONNECT on it,
    // and PostgreSQL refuses to drop a role while such ties remain.
    o = exec(*conn, "DROP DATABASE IF EXISTS " + q(r.dbname));
    // The users' roles, then the owner role.
    std::vector<std::string> roles;
    // The names are collected first and dropped after this block, once the statement that reads
    // them is gone.
    if (o.ok()) {
        engine::Error err;
        auto st = conn->prepare(
            "SELECT m.rolname FROM pg_catalog.pg_auth_members a "
            "JOIN pg_catalog.pg_roles m ON m.oid = a.member "
            "JOIN pg_catalog.pg_roles g ON g.oid = a.roleid WHERE g.rolname = $1",
            err);
        if (!st) o = from_engine(err);
        if (st) {
            st->bind_text(0, owner_role(r.dbname));
            engine::Step s;
            while ((s = st->step()) == engine::Step::Row) roles.push_back(st->column_text(0));
            if (s == engine::Step::Failed) o = from_engine(st->error());
        }
    }
    // Only members named like this database's users are dropped; an administrator who was granted
    // the owner role stays. For "shop", "ann@shop" has 8 characters, more than 5, and its text
    // from position 3 is "@shop". The length test comes first so that the subtraction cannot wrap
    // below zero.
    for (const auto& role : roles)
        if (o.ok() && role.size() > r.dbname.size() + 1 &&
            role.compare(role.size() - r.dbname.size() - 1, std::string::npos, "@" + r.dbname) == 0)
            o = exec(*conn, "DROP ROLE IF EXISTS " + q(role));
    if (o.ok()) o = exec(*conn, "DROP ROLE IF EXISTS " + q(owner_role(r.dbname)));
    if (!o.ok()) return o;
    std::error_code ec;
    // The record goes last: after an earlier failure the server is still known and the drop can be
    // repeated, with IF EXISTS passing over what is already gone.
    if (!fs::remove(pg_record(instance, name), ec))
        return fault("cannot remove " + pg_record(instance, name).string() + ": " + ec.message());
    return Outcome{};
}

Outcome set_pg_user(const fs::path& instance, const std::string& name, const std::string& user,
                    const std::string& password) {
    Record r;
    std::unique_ptr<engine::Connection> conn;
    Outcome o = open_admin(instance, name, "", r, conn);
    if (!o.ok()) return o;
    const std::string role = user_role(r.dbname, user);
    // The statement below carries the verifier in place of the password, so the clear text does
    // not appear in SQL that the server might log.
    std::string verifier = engine::pg_scram_verifier(*conn, password, role);
    if (verifier.empty()) return fault("cannot derive the password verifier");
    bool found = false;
    o = run_statement(*conn, "SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = $1", {role},
                      nullptr, &found);
    // The verifier is base64 and '$', ':' only; it is quoted as a literal all the same.
    std::string literal = "'";
    for (char c : verifier) literal += c == '\'' ? std::string("''") : std::string(1, c);
    literal += "'";
    // CREATE ROLE and ALTER ROLE take no parameters, so the role name and the verifier are spliced
    // in quoted. For an existing user this replaces the password, so the same call serves both to
    // add a user and to change one.
    if (o.ok())
        o = exec(*conn, std::string(found ? "ALTER ROLE " : "CREATE ROLE ") + q(role) +
                            " LOGIN PASSWORD " + literal);
    // Membership is what lets open_pg_server switch the user's session to the owner role, and what
    // drop_pg_server finds the users by. Granting it again to an existing user does no harm.
    if (o.ok()) o = exec(*conn, "GRANT " + q(owner_role(r.dbname)) + " TO " + q(role));
    if (o.ok()) o = exec(*conn, "GRANT CONNECT ON DATABASE " + q(r.dbname) + " TO " + q(role));
    return o;
}

}  // namespace zbk
