// The servers of an instance, whichever engine holds them: the one place that knows both engines
// and picks the one a named server is on. Everything above it creates, opens, drops and lists
// servers, sets their users and checks logins through these calls alone.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/engine.h"
#include "common/names.h"
#include "common/server_info.h"
#include "common/states.h"

namespace zbk::servers {

// Success when `engine` names an engine ("sqlite", "postgresql") and `conninfo` is empty unless
// it is postgresql; otherwise 22023 naming the argument.
Outcome check_engine(std::string_view engine, std::string_view conninfo);

// Creates a server of a checked name on a checked engine (check_engine); 42710 when a server of
// that name exists on any engine.
Outcome create(const std::filesystem::path& instance, const std::string& name,
               const Platform& platform, const std::string& version, std::string_view engine,
               const std::string& conninfo);

// Opens an existing server as its administrator (on SQLite, the owner of the file).
Outcome open(const std::filesystem::path& instance, const std::string& name,
             const engine::Registers* regs, std::unique_ptr<engine::Connection>& conn,
             ServerInfo& info);
// Opens it logging in to the engine as regs->user with `password` where the engine checks
// passwords itself (PostgreSQL: 28000 when it refuses); on SQLite the same as open().
Outcome open_as(const std::filesystem::path& instance, const std::string& name,
                const engine::Registers* regs, const std::string& password,
                std::unique_ptr<engine::Connection>& conn, ServerInfo& info);

// From now to the end of the process a SQLite server's file stays open between the process's
// connections to it, for the next one (zbk_keep_files); PostgreSQL servers are not affected.
void keep_files();

// Checks a login to a server opened with open_as: `valid` tells whether the user may connect
// with that password (on PostgreSQL the login itself has checked it).
Outcome check_login(engine::Connection& conn, const ServerInfo& info, const std::string& user,
                    std::string_view password, bool& valid);

// Drops the server with its data (08001 when there is none).
Outcome drop(const std::filesystem::path& instance, const std::string& name);

// Adds or replaces a user of the server with that password.
Outcome set_user(const std::filesystem::path& instance, const std::string& name,
                 const std::string& user, std::string_view password);

// The engine a server is on and where it is (the file, the connection string), read from the
// instance without opening the server; `location` is empty when its record has none.
struct Description {
    std::string engine;
    std::string location;
};
Description describe(const std::filesystem::path& instance, const std::string& name);

// What makes two names one server: the same file (device and inode) or the same connection
// string; empty when the server does not exist.
std::string identity(const std::filesystem::path& instance, const std::string& name);

// The names of the instance's servers, sorted, each once.
std::vector<std::string> names(const std::filesystem::path& instance);

}  // namespace zbk::servers
