// What opening a server tells of it, whichever engine holds it.
#pragma once

#include <string>

#include "common/names.h"

namespace zbk {

struct ServerInfo {
    std::string name;       // upper-case server name
    std::string signature;  // product signature, e.g. "LPZ05010"
    const Platform* platform = nullptr;
    std::string engine;    // "sqlite" or "postgresql", as zbk create's --engine names it
    std::string location;  // SQLite: the server file; PostgreSQL: its database's connection string
};

}  // namespace zbk
