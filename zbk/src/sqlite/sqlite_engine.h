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

// With `keep`, from now to the end of the process a server file stays open between the
// connections to it, with its parsed schema and catalog index, for the next connection to the
// same file (the same device and inode); its commits are made durable when each connection ends,
// as before. Without, the files kept are closed and files close with their connections again.
void keep_sqlite_files(bool keep);

}  // namespace zbk::engine
