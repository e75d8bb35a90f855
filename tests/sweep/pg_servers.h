// The sweep's servers on PostgreSQL: the tests' private cluster (tools/pg-cluster.sh) named by
// ZBK_TEST_PG, the databases of an instance copied for each run and dropped after it, and their
// objects and rows read back as the cluster's administrator.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct pg_conn;

namespace sweep {

// True when the sweep runs on PostgreSQL (ZBK_TEST_PG names the cluster's folder).
bool on_postgres();
std::string pg_cluster_dir();
// The start of every database name this sweep process makes, unique in the shared cluster.
const std::string& pg_db_prefix();

// The PostgreSQL servers (names of the .pg records) of an instance, sorted.
std::vector<std::string> pg_servers(const std::filesystem::path& instance);

// Gives every .pg record of `to`, a folder copy of an instance, a database of its own: a copy
// of the one the record names, with its own owner role and users (same passwords), the record
// rewritten to name it. False with `error` when a step fails.
bool pg_copy_databases(const std::filesystem::path& to, std::string& error);

// Drops the databases and roles of every .pg record of the instance.
void pg_drop_databases(const std::filesystem::path& instance);
// Drops every database and role whose name starts with pg_db_prefix().
void pg_drop_all();

// A connection to one server's database as the cluster's administrator.
class PgServer {
public:
    PgServer(const std::filesystem::path& instance, const std::string& server);
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // Empty when connected, else why not.
    const std::string& error() const { return error_; }
    // A query's rows as text: NULL as \N, bytes as X'..'. False with `error` set when it fails;
    // `columns` receives the result's column names when given.
    bool query(const std::string& sql, std::vector<std::vector<std::string>>& rows,
               std::vector<std::string>* columns = nullptr, std::string* error = nullptr) const;

private:
    pg_conn* conn_ = nullptr;
    std::string error_;
};

}  // namespace sweep
