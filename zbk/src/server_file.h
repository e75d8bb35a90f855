// Server files: creating one with its runtime tables and catalog views, opening one and reading
// its product signature, and the user table.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "engine.h"
#include "names.h"
#include "states.h"

namespace zbk {

struct ServerInfo {
    std::string name;       // upper-case server name
    std::string signature;  // product signature, e.g. "LPZ05010"
    const Platform* platform = nullptr;
    std::filesystem::path file;  // the SQLite file; empty for a PostgreSQL server
    bool postgres = false;       // a PostgreSQL database (pg_server.h)
    std::string location;        // PostgreSQL: the connection string of its database
};

// Creates <instance>/servers/<name>.db for a checked name: built in a temporary file and moved
// into place only when complete. 42710 when the server exists.
Outcome create_server_file(const std::filesystem::path& instance, const std::string& name,
                           const Platform& platform, const std::string& version);

// Opens an existing server (08001 when it does not exist, 58004 when the file is not a server).
Outcome open_server(const std::filesystem::path& instance, const std::string& name,
                    const engine::Registers* regs, std::unique_ptr<engine::Connection>& conn,
                    ServerInfo& info);

// The stored verifier of a user; empty when the user is not registered.
Outcome read_verifier(engine::Connection& conn, const std::string& user, std::string& verifier);
// Adds or replaces a user with its verifier, committed.
Outcome store_verifier(engine::Connection& conn, const std::string& user,
                       const std::string& verifier);

// An engine error as an outcome.
Outcome from_engine(const engine::Error& e);

// Runs one statement with text parameters; `row` receives the first column of the first row
// and `found` whether there was one.
Outcome run_statement(engine::Connection& conn, const std::string& sql,
                      std::initializer_list<std::string> params, std::string* row = nullptr,
                      bool* found = nullptr);

}  // namespace zbk
