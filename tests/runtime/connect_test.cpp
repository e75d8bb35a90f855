// Connections: the environment's connection (CONNECT with no operand and its tokens), CONNECT TO
// with user and password, zbk.conf errors, and statements without a connection.
#include <fstream>

#include "common/instance.h"
#include "fixture.h"

namespace rt {
namespace {

// CONNECT and CONNECT TO, and what they tell.
class Connect : public Runtime {};
// The instance's zbk.conf as the runtime and the admin interface read and write it.
class Config : public Runtime {};

TEST_F(Connect, ConnectQueryWithoutDefaultServer) {
    zbk_connect_query(&ca);
    EXPECT_EQ(state(ca), "00000");
    std::vector<std::string> t = tokens(ca);
    ASSERT_EQ(t.size(), 2u) << "no user id and server without a connection";
    EXPECT_EQ(t[0], "1208");
}

TEST_F(Connect, ConnectQueryConnectsToTheDefaultServer) {
    make_server("LOCAL1", "host");
    ASSERT_TRUE(zbk::admin::set_config(instance(), "default_server", "local1").ok());
    zbk_connect_query(&ca);
    EXPECT_EQ(state(ca), "00000");
    EXPECT_EQ(tokens(ca), (std::vector<std::string>{"1208", "HVQ05010", "DBA1", "LOCAL1"}));
    // The connection exists now: statements run on it.
    EXPECT_EQ(prepare(1, "SELECT NAME FROM SYSQMX.SYSTABLES"), "00000");
}

TEST_F(Connect, ConnectToReportsTheProductSignature) {
    make_server("MID1", "midrange");
    EXPECT_EQ(connect("mid1", "dba1", "pw1"), "00000");
    EXPECT_EQ(std::string(ca.sqlerrp, 8), "MWT05010");
    zbk_connect_query(&ca);
    EXPECT_EQ(tokens(ca), (std::vector<std::string>{"1208", "MWT05010", "DBA1", "MID1"}));
    // A reconnect (remembered check) and a wrong password after it.
    zbk_connect_reset(&ca);
    EXPECT_EQ(connect("MID1"), "00000");
    zbk_connect_reset(&ca);
    EXPECT_EQ(connect("MID1", "DBA1", "pw2"), "08001");
    EXPECT_EQ(tokens(ca)[0], "24");
    EXPECT_EQ(connect("MID1", "NOBODY", "pw1"), "08001");
    EXPECT_EQ(ca.sqlcode, -30082);
    EXPECT_EQ(prepare(1, "SELECT NAME FROM MRSYS.SYSTABLES"), "08003");
}

TEST_F(Connect, InvalidServerNamesAreUnknownServers) {
    for (const char* name : {"TOOLONGNAME", "1ABC", "A/B", "../X", ""}) {
        EXPECT_EQ(connect(name), "08001") << name;
        EXPECT_EQ(ca.sqlcode, -1013) << name;
    }
}

// Without its instance directory no CONNECT can succeed: each fails with 08001 naming the
// instance, so that a program's first contact already says what is wrong.
TEST_F(Connect, MissingInstanceFailsEveryConnectNamingIt) {
    make_server("LOCAL1");
    ASSERT_TRUE(zbk::admin::set_config(instance(), "default_server", "LOCAL1").ok());
    const std::string missing = (instance().parent_path() / "gone").string();
    setenv("ZBK_INSTANCE", missing.c_str(), 1);
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind == 0 ? "CONNECT" : "CONNECT TO");
        if (kind == 0)
            zbk_connect_query(&ca);
        else
            connect("LOCAL1");
        EXPECT_EQ(state(ca), "08001");
        EXPECT_EQ(ca.sqlcode, -1013);
        EXPECT_EQ(tokens(ca), (std::vector<std::string>{"INSTANCE NOT FOUND", missing}));
    }
    setenv("ZBK_INSTANCE", instance().c_str(), 1);
    zbk_connect_query(&ca);
    EXPECT_EQ(state(ca), "00000");
}

TEST_F(Config, MalformedConfigNamesTheLine) {
    struct Case {
        const char* text;
        const char* expect;
    } cases[] = {
        {"user = DBA1\ncolour = blue\n", "line 2: unknown key \"colour\""},
        {"# comment\n\nuser DBA1\n", "line 3: expected \"key = value\""},
        {"default_server = not/valid\n", "line 1: invalid value for default_server"},
    };
    for (const auto& c : cases) {
        std::ofstream(zbk::config_file(instance())) << c.text;
        zbk_connect_query(&ca);
        EXPECT_EQ(state(ca), "58004") << c.text;
        zbk::admin::Config cfg;
        zbk::admin::Status s = zbk::admin::read_config(instance(), cfg);
        EXPECT_EQ(s.sqlstate, "58004");
        EXPECT_NE(s.message.find(c.expect), std::string::npos) << s.message;
    }
}

TEST_F(Config, ConfigKeepsCommentsAndRemovesDefaultServer) {
    std::ofstream(zbk::config_file(instance())) << "# mine\nuser = DBA1\n";
    ASSERT_TRUE(zbk::admin::set_config(instance(), "default_server", "srv9").ok());
    zbk::admin::Config cfg;
    ASSERT_TRUE(zbk::admin::read_config(instance(), cfg).ok());
    EXPECT_EQ(cfg.default_server, "SRV9");
    ASSERT_TRUE(zbk::admin::set_config(instance(), "default_server", "").ok());
    std::ifstream in(zbk::config_file(instance()));
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "# mine\nuser = DBA1\n");
    EXPECT_EQ(zbk::admin::set_config(instance(), "colour", "x").sqlstate, "58004");
}

}  // namespace
}  // namespace rt
