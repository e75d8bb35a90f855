// SQLite servers: a server is the file <instance>/servers/<NAME>.db. Creating one with its
// runtime tables and catalog views, opening one and reading its product signature, dropping one,
// and the user table with its password verifiers.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/engine.h"
#include "common/names.h"
#include "common/server_info.h"
#include "common/states.h"

namespace zbk {

constexpr const char* kServerFileSuffix = ".db";

// <instance>/servers/<NAME>.db for an already checked upper-case name.
std::filesystem::path server_file(const std::filesystem::path& instance, const std::string& name);

// Creates <instance>/servers/<name>.db for a checked name: built in a temporary file and moved
// into place only when complete. 42710 when the server exists.
Outcome create_server_file(const std::filesystem::path& instance, const std::string& name,
                           const Platform& platform, const std::string& version);

// Opens an existing server file (08001 when it does not exist, 58004 when the file is not a
// server).
Outcome open_server_file(const std::filesystem::path& instance, const std::string& name,
                         const engine::Registers* regs, std::unique_ptr<engine::Connection>& conn,
                         ServerInfo& info);

// Removes the server file with its log files (08001 when there is none).
Outcome drop_server_file(const std::filesystem::path& instance, const std::string& name);

// The stored verifier of a user; empty when the user is not registered.
Outcome read_verifier(engine::Connection& conn, const std::string& user, std::string& verifier);
// Adds or replaces a user with its verifier, committed.
Outcome store_verifier(engine::Connection& conn, const std::string& user,
                       const std::string& verifier);

// Adds or replaces a user of the server with a verifier of the password.
Outcome set_file_user(const std::filesystem::path& instance, const std::string& name,
                      const std::string& user, std::string_view password);

// Checks a login on an open server file against the user's stored verifier: `valid` tells
// whether the user is registered and the password matches.
Outcome check_file_login(engine::Connection& conn, const ServerInfo& info, const std::string& user,
                         std::string_view password, bool& valid);

}  // namespace zbk
