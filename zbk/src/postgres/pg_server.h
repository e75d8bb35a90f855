// PostgreSQL servers of an instance: the record <instance>/servers/<NAME>.pg holding the
// server's libpq connection string (never a password), and making, opening, dropping such a
// server and its users. A server's database is owned by a role of its own that every user of the
// server is a member of and acts as; users are login roles named USERID@database with SCRAM
// passwords, so PostgreSQL itself checks the password.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "common/engine.h"
#include "common/names.h"
#include "common/server_info.h"
#include "common/states.h"

namespace zbk {

constexpr const char* kPgRecordSuffix = ".pg";

std::filesystem::path pg_record(const std::filesystem::path& instance, const std::string& name);
bool is_pg_server(const std::filesystem::path& instance, const std::string& name);

// Records a server whose database `conninfo` names (dbname defaults to the lower-case server
// name), creating the database when missing through the administrator connection, with the
// runtime's table and the platform's catalog views. 42710 when the server is recorded already or
// a server exists in that database already.
Outcome create_pg_server(const std::filesystem::path& instance, const std::string& name,
                         const Platform& platform, const std::string& version,
                         const std::string& conninfo);

// Opens the server as `user` with `password`, or as the administrator when `password` is null.
// A refused login fails with 28000, an unreachable database with 08001.
Outcome open_pg_server(const std::filesystem::path& instance, const std::string& name,
                       const engine::Registers* regs, const std::string* password,
                       std::unique_ptr<engine::Connection>& conn, ServerInfo& info);

// Drops the server's database, its roles and its record.
Outcome drop_pg_server(const std::filesystem::path& instance, const std::string& name);

// Creates or alters the user's login role with a SCRAM verifier of the password (computed here:
// the password itself never reaches the server) and makes it a member of the owner role.
Outcome set_pg_user(const std::filesystem::path& instance, const std::string& name,
                    const std::string& user, const std::string& password);

// The connection string of a server's record.
Outcome pg_conninfo(const std::filesystem::path& instance, const std::string& name,
                    std::string& conninfo);

}  // namespace zbk
