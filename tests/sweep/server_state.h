// Reading the servers of an instance straight through their engine: SQLite files read-only, or
// PostgreSQL databases as the cluster's administrator. The integrity check, a table's rows, and
// a dump of every object of every server for comparing end states.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sweep {

// A row as text: NULL as \N, bytes as X'..', numbers in decimal.
using Row = std::vector<std::string>;

struct Table {
    std::string type;  // "table", "view", empty when there is no object of that name
    std::vector<std::string> columns;
    std::vector<Row> rows;
};

// "ok", or what PRAGMA integrity_check (or opening the file) said.
std::string integrity(const std::filesystem::path& db);

// The object `name` (for example "RZV.QMXSNAP_CD_CNTL") of a server of the instance.
Table read_table(const std::filesystem::path& instance, const std::string& server,
                 const std::string& name);

// Values a dump shows as "*": (object name, column name).
using Ignored = std::set<std::pair<std::string, std::string>>;

// Every server of an instance: for each object with a qualified name (and the runtime's server
// record) its schema text and its rows, sorted. The user table (password hashes) is left out.
// Keys are "SERVER OBJECT".
using Dump = std::map<std::string, std::vector<std::string>>;
Dump dump_instance(const std::filesystem::path& instance, const Ignored& ignored);

// Differences between two dumps, one line each (at most `limit` lines).
std::vector<std::string> diff(const Dump& want, const Dump& got, size_t limit = 12);

}  // namespace sweep
