// The tests' PostgreSQL cluster, shared by the runtime and the scenario tests: the folder that
// the ctest fixture started (ZBK_TEST_PG, empty on SQLite), its administrator's connection
// string, and connection strings naming a new database per server.
#pragma once

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace test_cluster {

inline std::string dir() {
    const char* d = std::getenv("ZBK_TEST_PG");
    return d ? d : "";
}

inline bool in_use() { return !dir().empty(); }

// The administrator's connection string, as tools/pg-cluster.sh wrote it; empty without one.
inline std::string admin_conninfo() {
    if (!in_use()) return "";
    std::ifstream in(std::filesystem::path(dir()) / "conninfo");
    std::string line;
    std::getline(in, line);
    return line;
}

// A connection string naming a new database for `server`, unique in the shared cluster since
// the tests run in parallel; `prefix` tells whose tests made it.
inline std::string server_conninfo(const std::string& server, const std::string& prefix) {
    static std::random_device rd;
    std::string lower;
    for (char c : server) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "host=" + (std::filesystem::path(dir()) / "sock").string() + " dbname=" + prefix +
           std::to_string(rd() % 1000000000) + "_" + lower;
}

}  // namespace test_cluster
