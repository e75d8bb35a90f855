// The sweep's PostgreSQL servers: the cluster's administrator, copies of an instance's
// databases made with CREATE DATABASE ... TEMPLATE, dropping them, and reading them back.
#include "pg_servers.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sweep {

namespace fs = std::filesystem;

namespace {

// Gives each test run its own PostgreSQL databases and reads them back through libpq. A record
// file in an instance's servers folder leads to a database by its dbname word; copying clones that
// database, recreates its roles under new names, and rewrites the record last, so that reading and
// dropping by record then reach the clone. Sessions log in as the user named in the cluster's own
// conninfo file, not as the record's user. Roles are tied to a database by name alone ("USER@db"
// and "db_owner"), and new names start with a per-process prefix, by which leftovers are found
// without any record.
constexpr const char* kRecordKey = "conninfo = ";

// Doubles embedded quotes, so a"b becomes "a""b". The quoting also keeps upper case and allows the
// @ in the users' role names.
std::string ident(const std::string& name) {
    std::string q = "\"";
    for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

std::string literal(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
}

// The administrator's connection string as tools/pg-cluster.sh wrote it, with `dbname`.
std::string admin_conninfo(const std::string& dbname) {
    // Only the first line is read, and only its user= word is used. The host is a folder: libpq
    // takes an absolute path there as the directory of the server's Unix socket.
    std::ifstream in(fs::path(pg_cluster_dir()) / "conninfo");
    std::string line;
    std::getline(in, line);
    std::string user;
    std::istringstream words(line);
    for (std::string w; words >> w;)
        if (w.rfind("user=", 0) == 0) user = w.substr(5);
    return "host=" + (fs::path(pg_cluster_dir()) / "sock").string() + " user=" + user +
           " dbname=" + dbname;
}

// The record's connection string and the database it names.
bool read_record(const fs::path& record, std::string& conninfo, std::string& dbname) {
    // The last matching line wins. A missing file or key leaves both strings as the caller passed
    // them, so callers pass them empty and rely on the result to tell whether a database was
    // named.
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(kRecordKey, 0) == 0) conninfo = line.substr(std::string(kRecordKey).size());
    std::istringstream words(conninfo);
    for (std::string w; words >> w;)
        if (w.rfind("dbname=", 0) == 0) dbname = w.substr(7);
    return !dbname.empty();
}

// Owns one libpq connection. PQconnectdb returns an object even when connecting fails, so ok() has
// to be asked before use, and PQfinish is due in either case; copying is deleted because two
// owners would finish it twice.
struct Conn {
    PGconn* c = nullptr;
    explicit Conn(const std::string& conninfo) : c(PQconnectdb(conninfo.c_str())) {}
    ~Conn() { PQfinish(c); }
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;
    bool ok() const { return PQstatus(c) == CONNECTION_OK; }
    // Runs statements; false with `error` set when one fails.
    bool exec(const std::string& sql, std::string& error) const {
        // Several statements in one string would run as a single transaction, which CREATE
        // DATABASE and DROP DATABASE refuse, so those are passed one at a time.
        PGresult* r = PQexec(c, sql.c_str());
        ExecStatusType st = PQresultStatus(r);
        bool good = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
        if (!good) error = sql.substr(0, 200) + ": " + PQerrorMessage(c);
        PQclear(r);
        return good;
    }
    // A failed query gives an empty list, the same as a query without rows.
    std::vector<std::string> column(const std::string& sql) const {
        std::vector<std::string> out;
        PGresult* r = PQexec(c, sql.c_str());
        if (PQresultStatus(r) == PGRES_TUPLES_OK)
            for (int i = 0; i < PQntuples(r); ++i) out.emplace_back(PQgetvalue(r, i, 0));
        PQclear(r);
        return out;
    }
};

// Atomic because the sweep's worker threads copy instances at the same time; each copy call takes
// one number, shared by all its servers.
std::atomic<long> copies{0};

// Drops a database (ending any session still in it: a killed run's backend may linger) and the
// roles made for it.
void drop_database(const Conn& admin, const std::string& db) {
    std::string ignored;
    // The database goes first, since PostgreSQL refuses to drop a role that still owns one. Errors
    // are ignored, so cleanup carries on with the roles.
    admin.exec("DROP DATABASE IF EXISTS " + ident(db) + " WITH (FORCE)", ignored);
    // For db "zw12_1_router" (13 characters) this matches roles whose last 14 are
    // "@zw12_1_router", and the owner role. Comparing with right() avoids LIKE, where each
    // underscore would be a wildcard. False sorts before true, so the owner is dropped last.
    for (const auto& role :
         admin.column("SELECT rolname FROM pg_catalog.pg_roles WHERE right(rolname, " +
                      std::to_string(db.size() + 1) + ") = " + literal("@" + db) +
                      " OR rolname = " + literal(db + "_owner") +
                      " ORDER BY rolname = " + literal(db + "_owner")))
        admin.exec("DROP ROLE IF EXISTS " + ident(role), ignored);
}

}  // namespace

bool on_postgres() { return !pg_cluster_dir().empty(); }

std::string pg_cluster_dir() {
    const char* d = std::getenv("ZBK_TEST_PG");
    return d ? d : "";
}

// The process id makes it unique, for example "zw4321_". The closing underscore keeps process 43
// from matching the databases of process 432.
const std::string& pg_db_prefix() {
    static const std::string prefix = "zw" + std::to_string(getpid()) + "_";
    return prefix;
}

std::vector<std::string> pg_servers(const fs::path& instance) {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, a missing servers folder gives an empty list instead of an exception.
    for (const auto& e : fs::directory_iterator(instance / "servers", ec))
        if (e.path().extension() == ".pg") out.push_back(e.path().stem().string());
    std::sort(out.begin(), out.end());
    return out;
}

bool pg_copy_databases(const fs::path& to, std::string& error) {
    Conn admin(admin_conninfo("postgres"));
    if (!admin.ok()) {
        error = PQerrorMessage(admin.c);
        return false;
    }
    const std::string n = std::to_string(++copies);
    for (const auto& server : pg_servers(to)) {
        const fs::path record = to / "servers" / (server + ".pg");
        std::string conninfo, old_db;
        if (!read_record(record, conninfo, old_db)) {
            error = record.string() + ": no database";
            return false;
        }
        // In process 4321 the first copy of server ROUTER becomes "zw4321_1_router". The cast to
        // unsigned char is needed because tolower is undefined for negative values.
        std::string db = pg_db_prefix() + n + "_";
        for (char c : server) db += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string owner = db + "_owner", old_owner = old_db + "_owner";
        // The role must exist before it can be named as OWNER. CREATE DATABASE fails while another
        // session is connected to the template, so nothing may be using the old database now. A
        // new database lets PUBLIC connect by default; the REVOKE ends that, and each user gets
        // CONNECT by name below.
        if (!admin.exec("CREATE ROLE " + ident(owner) + " NOLOGIN", error) ||
            !admin.exec("CREATE DATABASE " + ident(db) + " TEMPLATE " + ident(old_db) + " OWNER " +
                            ident(owner),
                        error) ||
            !admin.exec("REVOKE ALL ON DATABASE " + ident(db) + " FROM PUBLIC", error))
            return false;
        // The users, with the verifiers of their passwords as they are.
        const std::string suffix = std::to_string(old_db.size() + 1);
        // With old_db "zw4321_1_router" (15 characters) the suffix is 16 long, so
        // "DBA1@zw4321_1_router" gives "DBA1". pg_authid is read because pg_roles masks the
        // password column.
        const std::string select_users = "SELECT left(rolname, length(rolname) - " + suffix +
                                         "), rolpassword FROM "
                                         "pg_catalog.pg_authid WHERE right(rolname, " +
                                         suffix + ") = " + literal("@" + old_db);
        PGresult* users = PQexec(admin.c, select_users.c_str());
        bool good = PQresultStatus(users) == PGRES_TUPLES_OK;
        for (int i = 0; good && i < PQntuples(users); ++i) {
            const std::string role = std::string(PQgetvalue(users, i, 0)) + "@" + db;
            // PostgreSQL stores a string that already has the form of a verifier unchanged, so the
            // old password keeps working. This holds for SCRAM verifiers under a new role name; an
            // md5 one is computed with the name. Membership in the owner role carries the rights
            // on the objects.
            good = admin.exec("CREATE ROLE " + ident(role) + " LOGIN PASSWORD " +
                                  literal(PQgetvalue(users, i, 1)) + " IN ROLE " + ident(owner),
                              error) &&
                   admin.exec("GRANT CONNECT ON DATABASE " + ident(db) + " TO " + ident(role),
                              error);
        }
        PQclear(users);
        if (!good) return false;
        // Everything the old owner role owned in the copy goes to the new one.
        Conn copy(admin_conninfo(db));
        // Roles belong to the whole cluster, but schemas and tables can only be altered from a
        // session in their own database.
        if (!copy.ok()) {
            error = PQerrorMessage(copy.c);
            return false;
        }
        const std::string from = literal(old_owner), into = literal(owner);
        if (!copy.exec("DO $$DECLARE r record; BEGIN "
                       "FOR r IN SELECT nspname FROM pg_namespace WHERE nspowner = " +
                           from +
                           "::regrole LOOP EXECUTE format('ALTER SCHEMA %I OWNER TO %I', "
                           "r.nspname, " +
                           into +
                           "); END LOOP; "
                           "FOR r IN SELECT oid::regclass AS t FROM pg_class WHERE relowner = " +
                           from +
                           "::regrole AND relkind IN ('r', 'v', 'S', 'm') LOOP EXECUTE "
                           "format('ALTER TABLE %s OWNER TO %I', r.t, " +
                           into +
                           "); END LOOP; "
                           "END$$",
                       error))
            return false;
        // The record names the copy.
        std::string text;
        {
            // The block closes the input before the same file is truncated for writing below.
            std::ifstream in(record);
            std::ostringstream s;
            s << in.rdbuf();
            text = s.str();
        }
        const std::string old_word = "dbname=" + old_db;
        size_t at = text.find(old_word);
        if (at == std::string::npos) {
            error = record.string() + ": no " + old_word;
            return false;
        }
        text.replace(at, old_word.size(), "dbname=" + db);
        std::ofstream(record, std::ios::trunc) << text;
    }
    return true;
}

void pg_drop_databases(const fs::path& instance) {
    std::vector<std::string> dbs;
    for (const auto& server : pg_servers(instance)) {
        std::string conninfo, db;
        if (read_record(instance / "servers" / (server + ".pg"), conninfo, db)) dbs.push_back(db);
    }
    // An instance without readable records needs no connection, so it costs nothing when the
    // cluster is down.
    if (dbs.empty()) return;
    Conn admin(admin_conninfo("postgres"));
    if (!admin.ok()) return;
    for (const auto& db : dbs) drop_database(admin, db);
}

void pg_drop_all() {
    Conn admin(admin_conninfo("postgres"));
    if (!admin.ok()) return;
    // For process 4321 the condition is left(datname, 7) = 'zw4321_'. The session itself sits in
    // "postgres", which the prefix cannot match.
    const std::string like = "left(datname, " + std::to_string(pg_db_prefix().size()) +
                             ") = " + literal(pg_db_prefix());
    for (const auto& db : admin.column("SELECT datname FROM pg_catalog.pg_database WHERE " + like))
        drop_database(admin, db);
}

// Takes only the database name from the record. If there is none, conn_ stays null, which PQfinish
// accepts; after a failed connection the object is kept for the destructor to release.
PgServer::PgServer(const fs::path& instance, const std::string& server) {
    std::string conninfo, db;
    if (!read_record(instance / "servers" / (server + ".pg"), conninfo, db)) {
        error_ = "no database in the record of " + server;
        return;
    }
    conn_ = PQconnectdb(admin_conninfo(db).c_str());
    if (PQstatus(conn_) != CONNECTION_OK) error_ = PQerrorMessage(conn_);
}

PgServer::~PgServer() { PQfinish(conn_); }

bool PgServer::query(const std::string& sql, std::vector<std::vector<std::string>>& rows,
                     std::vector<std::string>* columns, std::string* error) const {
    // Keeps a null or failed connection from being used. Rows and column names are appended to
    // what the caller's vectors already hold.
    if (!error_.empty()) {
        if (error) *error = error_;
        return false;
    }
    PGresult* r = PQexec(conn_, sql.c_str());
    // A statement that returns no result set, such as an UPDATE, also counts as a failure here,
    // though it has run.
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        if (error) *error = PQerrorMessage(conn_);
        PQclear(r);
        return false;
    }
    constexpr Oid kBytea = 17;
    const int n = PQnfields(r);
    if (columns)
        for (int i = 0; i < n; ++i) columns->emplace_back(PQfname(r, i));
    for (int row = 0; row < PQntuples(r); ++row) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            // PQgetvalue gives an empty string for NULL, so only this test tells the two apart.
            if (PQgetisnull(r, row, i)) {
                out.emplace_back("\\N");
                continue;
            }
            std::string v = PQgetvalue(r, row, i);
            // Turns \x0aff into X'0AFF', the form that SQLite blobs get in server_state.cpp. The
            // type test leaves a text value that happens to start with \x alone.
            if (PQftype(r, i) == kBytea && v.rfind("\\x", 0) == 0) {
                std::string hex = v.substr(2);
                for (char& c : hex)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                v = "X'" + hex + "'";
            }
            out.push_back(v);
        }
        rows.push_back(std::move(out));
    }
    PQclear(r);
    return true;
}

}  // namespace sweep
