// The SQLite engine's way in: opening one server file as a connection of the engine interface.
#pragma once

#include <filesystem>
#include <memory>

#include "common/engine.h"

namespace zbk::engine {

enum class OpenMode { Existing, Create };

// The SQLite backend: a server is one database file. `regs` must outlive the connection.
std::unique_ptr<Connection> open_sqlite(const std::filesystem::path& file, OpenMode mode,
                                        const Registers* regs, Error& err);

}  // namespace zbk::engine
