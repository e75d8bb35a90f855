// Runtime test fixture: a temporary instance with servers made through the admin interface, the
// embedded-SQL calls wrapped for brevity, and a runner for the real `zbk` tool.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "zbk/admin.h"
#include "zbk/zbkapp.h"

namespace rt {

struct Proc {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs `zbk --instance <dir> args...` with `input` on standard input.
Proc run_tool(const std::filesystem::path& instance, const std::vector<std::string>& args,
              const std::string& input = "", const std::map<std::string, std::string>& env = {});

std::string state(const sqlca& ca);
// SQLERRMC split at 0xFF.
std::vector<std::string> tokens(const sqlca& ca);

using Rows = std::vector<std::vector<std::string>>;

// A fresh instance in a temporary folder, ZBK_INSTANCE pointing at it, user DBA1 with password
// "pw1" on every server created; the process's connection is reset at the end.
class Runtime : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& instance() const { return instance_; }
    // A server of the platform with user DBA1 (password "pw1").
    void make_server(const std::string& name, const std::string& platform = "workstation");
    // Runs a script as owner through the admin interface (committed); fails the test on error.
    void admin_sql(const std::string& server, const std::string& script);
    // Rows of a query as owner (text as fetched, NULL as \N).
    Rows admin_query(const std::string& server, const std::string& select);

    // The embedded-SQL calls with the fixture's sqlca; each returns the SQLSTATE.
    std::string connect(const std::string& server, const std::string& user = "DBA1",
                        const std::string& password = "pw1");
    std::string immediate(const std::string& text);
    std::string prepare(int slot, const std::string& text);
    std::string execute(int slot, std::vector<zbk_value> in = {});
    std::string open(int slot, std::vector<zbk_value> in = {});
    std::string fetch(int slot, std::vector<zbk_value> out);
    std::string close(int slot);
    std::string commit();
    std::string rollback();
    // A whole query through slot 64 with CHAR(255) outputs: the rows as fetched, NULL as \N.
    Rows query(const std::string& select, int columns);

    sqlca ca{};

private:
    std::filesystem::path dir_;
    std::filesystem::path instance_;
};

zbk_value char_value(char* buf, int size, int16_t* ind = nullptr);
zbk_value int_value(int32_t* v, int16_t* ind = nullptr);
zbk_value small_value(int16_t* v, int16_t* ind = nullptr);

}  // namespace rt
