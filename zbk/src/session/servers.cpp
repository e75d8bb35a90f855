// The servers of an instance: a table of the two engines' server operations, and the one choice
// of the engine a named server is on. A server is PostgreSQL's when <instance>/servers/ holds its
// record NAME.pg, and otherwise SQLite's, whose server is the file NAME.db.
#include "session/servers.h"

#include <sys/stat.h>

#include <algorithm>

#include "postgres/pg_server.h"
#include "sqlite/sqlite_engine.h"
#include "sqlite/sqlite_server.h"

namespace fs = std::filesystem;

namespace zbk::servers {

namespace {

// One engine's operations on the servers of an instance.
struct Engine {
    const char* name;    // as zbk create's --engine and zbk list name it
    const char* suffix;  // of the server's file or record in <instance>/servers/
    // A server of that name is on this engine.
    bool (*holds)(const fs::path& instance, const std::string& name);
    // The SQLite entry ignores conninfo; only the PostgreSQL entry is handed it.
    Outcome (*create)(const fs::path& instance, const std::string& name, const Platform& platform,
                      const std::string& version, const std::string& conninfo);
    // As the administrator when `password` is null.
    Outcome (*open)(const fs::path& instance, const std::string& name,
                    const engine::Registers* regs, const std::string* password,
                    std::unique_ptr<engine::Connection>& conn, ServerInfo& info);
    Outcome (*check_login)(engine::Connection& conn, const ServerInfo& info,
                           const std::string& user, std::string_view password, bool& valid);
    Outcome (*drop)(const fs::path& instance, const std::string& name);
    Outcome (*set_user)(const fs::path& instance, const std::string& name, const std::string& user,
                        std::string_view password);
    std::string (*location)(const fs::path& instance, const std::string& name);
    // Empty means no server could be identified, so two empty results do not mean the same server.
    std::string (*identity)(const fs::path& instance, const std::string& name);
};

// The initialisers are positional and must follow the order of Engine's fields. The lambdas adapt
// functions with shorter parameter lists; the one for open drops the password, so opening a SQLite
// server does not check it and check_login has to.
const Engine kSqlite = {
    "sqlite",
    kServerFileSuffix,
    [](const fs::path& instance, const std::string& name) {
        // The error_code overload keeps a file system error from throwing; such an error reads as
        // "not held".
        std::error_code ec;
        return fs::exists(server_file(instance, name), ec);
    },
    [](const fs::path& instance, const std::string& name, const Platform& platform,
       const std::string& version,
       const std::string&) { return create_server_file(instance, name, platform, version); },
    [](const fs::path& instance, const std::string& name, const engine::Registers* regs,
       const std::string*, std::unique_ptr<engine::Connection>& conn,
       ServerInfo& info) { return open_server_file(instance, name, regs, conn, info); },
    check_file_login,
    drop_server_file,
    set_file_user,
    [](const fs::path& instance, const std::string& name) {
        return server_file(instance, name).string();
    },
    [](const fs::path& instance, const std::string& name) -> std::string {
        struct stat st;
        // stat follows symbolic links, so a link and its target, or two hard links to one file,
        // give the same identity. Device 2049 and inode 131 become "file 2049:131".
        if (stat(server_file(instance, name).c_str(), &st) != 0) return "";
        return "file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    },
};

const Engine kPostgres = {
    "postgresql",
    kPgRecordSuffix,
    is_pg_server,
    create_pg_server,
    open_pg_server,
    [](engine::Connection&, const ServerInfo&, const std::string&, std::string_view, bool& valid) {
        // This holds only for a connection made through open_as, which handed the password to the
        // engine; open() passes none.
        valid = true;  // PostgreSQL checked the password when it let the user log in
        return Outcome{};
    },
    drop_pg_server,
    [](const fs::path& instance, const std::string& name, const std::string& user,
       std::string_view password) {
        return set_pg_user(instance, name, user, std::string(password));
    },
    [](const fs::path& instance, const std::string& name) {
        std::string conninfo;
        pg_conninfo(instance, name, conninfo);
        return conninfo;
    },
    [](const fs::path& instance, const std::string& name) -> std::string {
        std::string conninfo;
        // A failed lookup must return an empty string without the prefix, or every missing server
        // would share the identity "pg ". The strings are compared as text, so two spellings of
        // one connection string count as two servers.
        if (!pg_conninfo(instance, name, conninfo).ok()) return "";
        return "pg " + conninfo;
    },
};

// Name lookup, the duplicate check in create and the listing in names all walk this table. Entries
// are compared by address, so each engine must exist as one object.
const Engine* const kEngines[] = {&kSqlite, &kPostgres};

// The one choice of the engine: a server recorded for PostgreSQL is its, any other SQLite's.
const Engine& engine_of(const fs::path& instance, const std::string& name) {
    // PostgreSQL wins when both a record and a file carry the name. A name that neither engine
    // holds also falls to SQLite, whose functions then report the missing server.
    return kPostgres.holds(instance, name) ? kPostgres : kSqlite;
}

// The match is exact, including case; null means no engine has that name.
const Engine* engine_named(std::string_view name) {
    for (const Engine* e : kEngines)
        if (name == e->name) return e;
    return nullptr;
}

}  // namespace

Outcome check_engine(std::string_view engine, std::string_view conninfo) {
    const Engine* e = engine_named(engine);
    if (!e)
        return failure("22023", {std::string(engine)},
                       "unknown engine \"" + std::string(engine) + "\" (sqlite|postgresql)");
    // Only the SQLite case is refused here; an empty connection string for postgresql passes this
    // check.
    if (e == &kSqlite && !conninfo.empty())
        return failure("22023", {"conninfo"}, "a connection string is for --engine postgresql");
    return Outcome{};
}

Outcome create(const fs::path& instance, const std::string& name, const Platform& platform,
               const std::string& version, std::string_view engine, const std::string& conninfo) {
    const Engine* e = engine_named(engine);
    // The engine is known to be unknown here, so check_engine is sure to fail and supplies the
    // same 22023 message.
    if (!e) return check_engine(engine, conninfo);
    // Only the other engines are asked; a duplicate on the chosen engine is left to its own
    // create.
    for (const Engine* other : kEngines)
        if (other != e && other->holds(instance, name))
            return failure("42710", {name}, "Server " + name + " exists already.");
    return e->create(instance, name, platform, version, conninfo);
}

void keep_files() { engine::keep_sqlite_files(true); }

Outcome open(const fs::path& instance, const std::string& name, const engine::Registers* regs,
             std::unique_ptr<engine::Connection>& conn, ServerInfo& info) {
    return engine_of(instance, name).open(instance, name, regs, nullptr, conn, info);
}

Outcome open_as(const fs::path& instance, const std::string& name, const engine::Registers* regs,
                const std::string& password, std::unique_ptr<engine::Connection>& conn,
                ServerInfo& info) {
    // The pointer is non-null even for an empty password, which is what sets this call apart from
    // open() and its administrator login.
    return engine_of(instance, name).open(instance, name, regs, &password, conn, info);
}

Outcome check_login(engine::Connection& conn, const ServerInfo& info, const std::string& user,
                    std::string_view password, bool& valid) {
    // Cleared first, so a caller that gets a failure for an unknown engine does not see a stale
    // true.
    valid = false;
    // The engine comes from the info filled in when the connection was opened, not from the
    // instance's directory, so it must equal one of the table's names.
    const Engine* e = engine_named(info.engine);
    if (!e) return failure("58004", {"server " + info.name + " has no engine"});
    return e->check_login(conn, info, user, password, valid);
}

Outcome drop(const fs::path& instance, const std::string& name) {
    return engine_of(instance, name).drop(instance, name);
}

Outcome set_user(const fs::path& instance, const std::string& name, const std::string& user,
                 std::string_view password) {
    return engine_of(instance, name).set_user(instance, name, user, password);
}

Description describe(const fs::path& instance, const std::string& name) {
    const Engine& e = engine_of(instance, name);
    return Description{e.name, e.location(instance, name)};
}

std::string identity(const fs::path& instance, const std::string& name) {
    return engine_of(instance, name).identity(instance, name);
}

std::vector<std::string> names(const fs::path& instance) {
    std::vector<std::string> out;
    std::error_code ec;
    // A servers directory that is missing or cannot be opened gives an empty list, not an
    // exception.
    for (const auto& entry : fs::directory_iterator(instance / "servers", ec)) {
        std::string file = entry.path().filename().string();
        for (const Engine* e : kEngines) {
            const size_t n = std::char_traits<char>::length(e->suffix);
            // The length test comes first because the subtraction is unsigned, and it also skips a
            // file that is nothing but a suffix. For "sales.pg" with the suffix ".pg", n is 3, the
            // comparison starts at 5 and the name is "sales".
            if (file.size() <= n || file.compare(file.size() - n, n, e->suffix) != 0) continue;
            std::string name = file.substr(0, file.size() - n);
            // Only a name that check_short_name returns unchanged is listed, so stray files with
            // other names are left out.
            if (check_short_name(name) == name) out.push_back(name);
        }
    }
    // Directory order is unspecified, and unique removes only neighbouring duplicates, so the sort
    // must come first. A name appears twice when both engines have a file for it.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace zbk::servers
