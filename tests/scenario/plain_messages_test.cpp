// Messages that say what happened: a missing instance, the tokens of a failed connection, and
// a FALLBACK for a subscriber the migration data do not know.
#include <gtest/gtest.h>

#include "apply_fixtures.h"
#include "fixtures.h"
#include "harness.h"

using namespace scenario;

namespace {

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

// The first contact with the runtime (the run lock) fails with its own message naming the
// instance, not with a missing password file.
TEST(PlainMessages, AMissingInstanceEndsStartUpNamingIt) {
    Instance inst;
    const std::string missing = (inst.dir() / "no-such-instance").string();
    RunResult r = inst.rzvmig({"MIGRATE", "D=MIG", "S=SRV1"}, {{"ZBK_INSTANCE", missing}});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.messages(), (std::vector<int>{kMsgRunLockFailed})) << r.out;
    EXPECT_TRUE(has(r.out, "08001")) << r.out;
    EXPECT_TRUE(has(r.out, "INSTANCE NOT FOUND; " + missing)) << r.out;
    EXPECT_FALSE(has(r.out, "DBA1.PWD")) << r.out;
}

// SQLERRMC's tokens are shown with a readable separator, never with the raw 0xFF byte.
TEST(PlainMessages, ConnectionTokensAreShownReadably) {
    Instance inst;
    inst.create_server("LOCAL", "workstation");
    inst.set_default_server("LOCAL");
    make_migdb(inst, "MIG");
    inst.write_password_file("not-the-password\n");
    RunResult r = inst.rzvmig({"MIGRATE", "D=MIG", "S=SRV1"});
    EXPECT_EQ(r.exit_code, 4);
    ASSERT_FALSE(r.messages().empty());
    EXPECT_EQ(r.messages().back(), kMsgConnectionFailed) << r.out;
    EXPECT_TRUE(has(r.out, "24; USERNAME AND/OR PASSWORD INVALID")) << r.out;
    EXPECT_FALSE(has(r.out, "\xff")) << r.out;
    EXPECT_FALSE(has(r.trace, "\xff"));
}

// FALLBACK for a subscriber of whom the migration data hold no rows has nothing to look for:
// it says so and changes nothing, as MIGRATE does for a control server without rows.
TEST(PlainMessages, FallbackOfASubscriberWithoutMigrationRows) {
    Instance inst;
    standard_subscriber_setup(inst);
    RunResult m = inst.rzvmig(subscriber_migrate_args());
    ASSERT_TRUE(has(m.out, "RZV2715I")) << m.out;
    const std::string before = dump_servers(inst, kSubscriberServers);

    RunResult r = inst.rzvmig({"FALLBACK", "D=MIG", "C=CNTL", "T=ROUTE", "U=NOBODY"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(messages_from_section(r),
              (std::vector<int>{kMsgSectionStarts, kMsgNoSubscriptionsToFallBack,
                                kMsgSectionFailed}))
        << r.out;
    EXPECT_TRUE(has(r.out, "subscriber NOBODY")) << r.out;
    EXPECT_EQ(r.summary().substr(24, 10 + 16 + 19),
              "FALLBACK  -               Failure            ");
    EXPECT_EQ(dump_servers(inst, kSubscriberServers), before);
}
