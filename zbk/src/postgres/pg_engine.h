// The PostgreSQL engine's way in: opening one database as a connection of the engine interface,
// and the password verifier its logins are checked against.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/engine.h"

namespace zbk::engine {

// The PostgreSQL backend: a server is one database, reached with libpq's connection keywords
// and values. A refused login fails with 28000, an unreachable server with 08001.
using PgParams = std::vector<std::pair<std::string, std::string>>;
std::unique_ptr<Connection> open_pg(const PgParams& params, Error& err);
// The SCRAM-SHA-256 verifier of a password for a role, computed on this side of a PostgreSQL
// connection; empty when `conn` is not one or the computation fails.
std::string pg_scram_verifier(Connection& conn, const std::string& password,
                              const std::string& role);

}  // namespace zbk::engine
