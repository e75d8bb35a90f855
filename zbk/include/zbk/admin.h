// The instance owner's C++ interface to the ZBK runtime, used by the admin tool `zbk` and by
// tests. It works on server files directly, as the owner of the files: no password is needed.
//
// Every operation returns a Status: SQLSTATE "00000" on success, otherwise the state, its
// SQLCODE and a readable message (for example 08001 for an unknown server, 42602/42622 for an
// invalid or over-long name, 42710 for a server that exists already, 58004 for a malformed
// zbk.conf line or a file that is not a server, with the engine's own message).
//
// Layout of an instance directory:
//   zbk.conf             "key = value" lines and "#" comment lines; keys `user` (the
//                        environment's user id, default: the login name upper-cased, cut to 8
//                        characters), `default_server` (the environment's server, optional)
//                        and `pg_admin` (libpq connection string of the PostgreSQL administrator)
//   servers/<NAME>.db    one SQLite database per server; NAME is 1 to 8 characters, a letter
//                        first, then letters, digits, _ # @ $, stored upper-case
//   servers/<NAME>.pg    instead, a PostgreSQL server: its libpq connection string
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zbk::admin {

struct Status {
    std::string sqlstate = "00000";
    int sqlcode = 0;
    std::string message;
    bool ok() const {
        return sqlstate.compare(0, 2, "00") == 0 || sqlstate.compare(0, 2, "01") == 0 ||
               sqlstate.compare(0, 2, "02") == 0;
    }
};

// ZBK_INSTANCE when set, else ./zbk.
std::filesystem::path default_instance();

// Creates the instance directory and an empty zbk.conf; an existing instance is left as it is.
Status init(const std::filesystem::path& instance);

struct Config {
    std::string user;            // as in effect: the configured or the default user id
    std::string default_server;  // empty when not set
};
Status read_config(const std::filesystem::path& instance, Config& out);
// Sets `user`, `default_server` or `pg_admin` (one line, any text: the administrator's libpq
// connection string for PostgreSQL servers); an empty default_server or pg_admin removes it.
// Other keys: 58004.
Status set_config(const std::filesystem::path& instance, std::string_view key,
                  std::string_view value);

// Creates a server of platform "host", "midrange" or "workstation" with product version `version`
// (two digits): product signature HVQ/MWT/LPZ + version + "010", the runtime tables and the
// platform's catalog views. The file appears complete or not at all.
Status create_server(const std::filesystem::path& instance, std::string_view name,
                     std::string_view platform, std::string_view version = "05");
// The same on engine "sqlite" (a server file, as above) or "postgresql": a database that the libpq
// connection string `conninfo` names (it must hold no password), created when missing through
// the administrator connection (`pg_admin` in zbk.conf, or libpq's environment).
Status create_server(const std::filesystem::path& instance, std::string_view name,
                     std::string_view platform, std::string_view version, std::string_view engine,
                     std::string_view conninfo);
// Removes a server file, or drops a PostgreSQL server's database and roles.
Status drop_server(const std::filesystem::path& instance, std::string_view name);

struct ServerEntry {
    std::string name;
    std::string platform;  // empty when the file cannot be read
    std::string signature;
    std::string engine;    // "sqlite" or "postgresql"
    std::string location;  // the file, or the connection string of the database
    Status status;         // why the file cannot be read
};
// The servers of the instance, by name.
Status list_servers(const std::filesystem::path& instance, std::vector<ServerEntry>& out);

// The first thing in the instance that group or others may read, write or enter (the folder,
// servers/ or a file; an instance made by an older release), with its permission bits in
// `mode`; empty when the whole instance is its owner's alone. The runtime makes new folders
// 0700 and new files 0600.
std::string open_to_others(const std::filesystem::path& instance, unsigned& mode);

// Adds or replaces a user of a server; only a salted PBKDF2-HMAC-SHA256 verifier is stored (on
// PostgreSQL: the user's login role with a SCRAM verifier).
Status set_user(const std::filesystem::path& instance, std::string_view server,
                std::string_view userid, std::string_view password);

// One value of a result row, as fetched: CHAR(n) text padded to n, bytes raw.
struct Cell {
    enum class Kind { Null, Text, Bytes } kind = Kind::Null;
    std::string value;
};

struct StatementResult {
    int number = 0;  // 1-based position in the script
    std::string text;
    Status status;
    bool is_query = false;
    std::vector<std::string> columns;
    std::vector<std::vector<Cell>> rows;
    int64_t rows_affected = 0;
};

// Statements of a script: split at ';' outside literals and delimited names, "--" comments
// dropped, empty statements left out.
std::vector<std::string> split_script(std::string_view script);

// Runs the statements at a server in one unit of work, as user `schema` (empty: the instance's
// user), which is also the schema of unqualified names. Each statement runs even when an earlier
// one failed; `each` sees every result as it is done. The work is committed when every statement
// succeeded, otherwise rolled back. The result is the first failure (or the commit's).
Status run_sql(const std::filesystem::path& instance, std::string_view server,
               std::string_view schema, const std::vector<std::string>& statements,
               const std::function<void(const StatementResult&)>& each);

}  // namespace zbk::admin
