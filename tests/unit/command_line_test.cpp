// The command-line parser: each fault with its one message and shown text, the order of the
// checks, the accepted forms and the values they leave in the run parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/run_parms.h"
#include "run/command_line.h"
#include "test_support.h"

namespace {

struct Parsed {
    int rc;
    std::string out;
};

Parsed parse(const std::vector<std::string>& args) {
    std::vector<std::string> owned = {"rzvmig"};
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    int rc = parse_command_line(static_cast<int>(owned.size()), argv.data());
    return {rc, testing::internal::GetCapturedStdout()};
}

class CommandLine : public testing::Test {
protected:
    void SetUp() override {
        ut::reset_state();
        ut::open_test_catalog(dir.path);
    }
    ut::TempDir dir;
};

struct Fault {
    std::vector<std::string> args;
    int message;
    std::string shown;  // the message's field as the test catalog shows it
};

TEST_F(CommandLine, EachFaultGivesItsOneMessage) {
    const std::string long_value(200, 'Q');
    const std::vector<Fault> cases = {
        {{"D=X", "MIGRATE", "S=Y"}, kMsgKeywordFirst, ""},
        {{"MIGRATE", "D=A", "S=B", "JUNK"}, kMsgNotKeyword, "<JUNK>"},
        {{"MIGRATE", "D=A", "S=B", "J"}, kMsgNotKeyword, "<J>"},
        {{"MIGRATE", "D=A", "S=B", ""}, kMsgNotKeyword, "<>"},
        {{"MIGRATE", "D=A", "S=B", "X=1"}, kMsgArgumentRefused, "<X=>"},
        {{"COPY", "D=A", "S=B"}, kMsgUnknownCommand, ""},
        {{"migrates", "D=A", "S=B"}, kMsgUnknownCommand, ""},
        {{"", "D=A", "S=B"}, kMsgUnknownCommand, ""},
        {{"MIGRATE", "D=A", "C=B", "T=C"}, kMsgKeywordCombination, ""},
        {{"MIGRATE", "D=A", "S=B", "V=1", "V=2"}, kMsgKeywordCombination, ""},
        {{"MIGRATE", "D=A", "D=B", "S=B"}, kMsgKeywordCombination, ""},
        {{"MIGRATE", "S=A", "S=B", "V=1"}, kMsgKeywordCombination, ""},
        {{"MIGRATE", "S=A", "C=B", "T=C"}, kMsgKeywordCombination, ""},
        {{"MIGRATE", "D=A", "S=B", "U=C"}, kMsgKeywordCombination, ""},
        {{"MIGRATE", "D=A", "S=9AB"}, kMsgArgumentRefused, "<9AB>"},
        {{"MIGRATE", "D=A", "S="}, kMsgArgumentRefused, "<>"},
        {{"MIGRATE", "D=ABCDEFGHI", "S=X"}, kMsgValueTooLong, "<ABCDEFGHI>"},
        {{"FALLBACK", "D=A", "S=B", "V=1A"}, kMsgVersionNotNumber, "<1A>"},
        {{"FALLBACK", "D=A", "S=B", "V=-1"}, kMsgVersionNotNumber, "<-1>"},
        // lower case is upper-cased before anything is checked or shown
        {{"cleanup", "d=a", "s=b", "v=1a"}, kMsgVersionNotNumber, "<1A>"},
        // over-long values: refused by message, shown as typed (cut at the shown width)
        {{"MIGRATE", "D=A", "S=B", "C=X", "T=Y", "U=ABCDEFGHIJKLMNOPQRS"},
         kMsgValueTooLong,
         "<ABCDEFGHIJKLMNOPQRS>"},
        {{"MIGRATE", "D=A", "C=X", "T=Y", "U=" + long_value},
         kMsgValueTooLong,
         "<" + std::string(80, 'Q') + ">"},
        // all digits, but above the highest version a SMALLINT holds: out of range
        {{"MIGRATE", "D=A", "S=B", "V=123456789"}, kMsgVersionOutOfRange, "<123456789>"},
        {{"MIGRATE", "D=A", "S=B", "V=32768"}, kMsgVersionOutOfRange, "<32768>"},
        {{"MIGRATE", "D=A", "S=B", "V=" + std::string(200, '9')},
         kMsgVersionOutOfRange,
         "<" + std::string(80, '9') + ">"},
        {{"MIGRATE", "D=A", "S=B", "V=" + long_value},
         kMsgVersionNotNumber,
         "<" + std::string(80, 'Q') + ">"},
        {{"MIGRATE", "D=A", "S=B", "JUNK" + long_value},
         kMsgNotKeyword,
         "<JUNK" + std::string(76, 'Q') + ">"},
        // order of the value checks: D=, S=, C=, T=, U=, then V=
        {{"MIGRATE", "D=ABCDEFGHI", "S=9"}, kMsgValueTooLong, "<ABCDEFGHI>"},
        {{"MIGRATE", "D=A", "S=9", "V=X"}, kMsgArgumentRefused, "<9>"},
        {{"MIGRATE", "V=X", "D=A", "C=TOOLONGNAME", "T=1", "U=U"},
         kMsgValueTooLong,
         "<TOOLONGNAME>"},
        {{"MIGRATE", "D=A", "C=C", "T=1", "U=9"}, kMsgArgumentRefused, "<1>"},
        {{"MIGRATE", "D=A", "C=C", "T=T", "U=9"}, kMsgArgumentRefused, "<9>"},
        {{"MIGRATE", "D=A", "C=C", "T=T", "U="}, kMsgArgumentRefused, "<>"},
        // the combination is checked before any value
        {{"MIGRATE", "D=9", "S=A", "S=B"}, kMsgKeywordCombination, ""},
        // the keyword check comes before the combination check
        {{"MIGRATE", "D=A", "Q=B"}, kMsgArgumentRefused, "<Q=>"},
    };
    for (const Fault& c : cases) {
        std::string cmd;
        for (const auto& a : c.args) cmd += a + " ";
        SCOPED_TRACE(cmd);
        Parsed p = parse(c.args);
        EXPECT_EQ(p.rc, 4);
        auto msgs = ut::console_messages(p.out);
        ASSERT_EQ(ut::numbers_of(msgs), std::vector<int>{c.message}) << p.out;
        EXPECT_EQ(msgs[0].text, c.shown);
    }
}

TEST_F(CommandLine, MoreThanSevenArgumentsEchoTheCommandLine) {
    Parsed p = parse({"MIGRATE", "D=A", "S=B", "C=X", "T=Y", "U=Z", "V=1", "S=Q"});
    EXPECT_EQ(p.rc, 4);
    EXPECT_EQ(ut::numbers_of(ut::console_messages(p.out)), std::vector<int>{kMsgTooManyArguments});
    // echoed as given (not upper-cased yet), program name first, no line end
    std::string echo = "rzvmig MIGRATE D=A S=B C=X T=Y U=Z V=1 S=Q ";
    ASSERT_GE(p.out.size(), echo.size());
    EXPECT_EQ(p.out.substr(p.out.size() - echo.size()), echo);
}

TEST_F(CommandLine, FewerThanThreeArgumentsShowTheUsage) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{}, {"MIGRATE"}, {"MIGRATE", "D=X"}}) {
        Parsed p = parse(args);
        EXPECT_EQ(p.rc, 4);
        // 16 lines without stamp or identifier, an empty line after the 3rd, 4th, 6th, 9th
        std::string expected;
        for (int n = kMsgUsageDataServer; n <= kMsgUsageExampleFallback; ++n) {
            expected += "\n";
            if (n == kMsgUsageBothSides || n == kMsgUsageCommands || n == kMsgUsageNames ||
                n == kMsgUsageKeywordS)
                expected += "\n";
        }
        EXPECT_EQ(p.out, expected);
    }
}

struct Accepted {
    std::vector<std::string> args;
    const char *command, *migdb, *version, *data, *cntl, *routing, *subscriber;
};

TEST_F(CommandLine, AcceptedFormsFillTheRunParameters) {
    const std::vector<Accepted> cases = {
        {{"migrate", "d=mig1", "s=srv1"}, "MIGRATE", "MIG1", "", "SRV1", "", "", ""},
        {{"FALLBACK", "D=A", "S=B", "C=X", "T=Y", "U=Z"}, "FALLBACK", "A", "", "B", "X", "Y", "Z"},
        {{"CLEANUP", "C=X", "D=A", "T=Y", "U=ABCDEFGHIJKLMNOPQR"},
         "CLEANUP",
         "A",
         "",
         "",
         "X",
         "Y",
         "ABCDEFGHIJKLMNOPQR"},
        // S= may repeat beside C=, T=, U=: the last value counts
        {{"MIGRATE", "D=A", "S=B1", "C=X", "T=Y", "U=Z", "S=B2"},
         "MIGRATE",
         "A",
         "",
         "B2",
         "X",
         "Y",
         "Z"},
        // an empty V= counts as not given; V= is kept as typed
        {{"MIGRATE", "D=A", "S=B", "V="}, "MIGRATE", "A", "", "B", "", "", ""},
        {{"MIGRATE", "D=A", "S=B", "V=007"}, "MIGRATE", "A", "007", "B", "", "", ""},
        {{"MIGRATE", "D=A", "S=B", "V=32767"}, "MIGRATE", "A", "32767", "B", "", "", ""},
        {{"MIGRATE", "D=ABCDEFGH", "S=ABCDEFGH"},
         "MIGRATE",
         "ABCDEFGH",
         "",
         "ABCDEFGH",
         "",
         "",
         ""},
    };
    for (const Accepted& c : cases) {
        std::string cmd;
        for (const auto& a : c.args) cmd += a + " ";
        SCOPED_TRACE(cmd);
        Parsed p = parse(c.args);
        ASSERT_EQ(p.rc, 0) << p.out;
        EXPECT_EQ(p.out, "");
        EXPECT_STREQ(run_parms.command.c_str(), c.command);
        EXPECT_STREQ(run_parms.migdb_name.c_str(), c.migdb);
        EXPECT_STREQ(run_parms.version_text.c_str(), c.version);
        EXPECT_STREQ(run_parms.data_srvr.c_str(), c.data);
        EXPECT_STREQ(run_parms.cntl_srvr.c_str(), c.cntl);
        EXPECT_STREQ(run_parms.routing_srvr.c_str(), c.routing);
        EXPECT_STREQ(run_parms.subscriber.c_str(), c.subscriber);
    }
}

TEST_F(CommandLine, ArgumentsAreUpperCasedInPlace) {
    std::vector<std::string> owned = {"rzvmig", "migrate", "d=mig1", "s=srv1"};
    std::vector<char*> argv;
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(parse_command_line(4, argv.data()), 0);
    EXPECT_STREQ(argv[2], "D=MIG1");
    EXPECT_STREQ(argv[3], "S=SRV1");
}

}  // namespace

// --rehearse before the command: counted towards no limit, passed over by every check, and
// nowhere else an option (after the command it is a keyword fault like any other text).
TEST_F(CommandLine, RehearseBeforeTheCommand) {
    struct Case {
        std::vector<std::string> args;
        int rc;
        bool rehearse;
        std::vector<int> messages;
    };
    const std::vector<Case> cases = {
        {{"--rehearse", "MIGRATE", "D=A", "S=B"}, 0, true, {}},
        {{"--REHEARSE", "cleanup", "d=a", "s=b"}, 0, true, {}},
        {{"MIGRATE", "D=A", "S=B"}, 0, false, {}},
        // seven arguments after the option, as many as a real run takes
        {{"--rehearse", "MIGRATE", "D=A", "V=1", "S=B", "C=X", "T=Y", "U=Z"}, 0, true, {}},
        {{"--rehearse", "MIGRATE", "D=A", "V=1", "S=B", "C=X", "T=Y", "U=Z", "S=Q"},
         4,
         true,
         {kMsgTooManyArguments}},
        {{"MIGRATE", "--rehearse", "D=A", "S=B"}, 4, false, {kMsgNotKeyword}},
        {{"--rehearse", "--rehearse", "MIGRATE", "D=A"}, 4, true, {kMsgUnknownCommand}},
        {{"--rehearsal", "MIGRATE", "D=A", "S=B"}, 4, false, {kMsgUnknownCommand}},
    };
    for (const Case& c : cases) {
        std::string cmd;
        for (const auto& a : c.args) cmd += a + " ";
        SCOPED_TRACE(cmd);
        Parsed p = parse(c.args);
        EXPECT_EQ(p.rc, c.rc) << p.out;
        EXPECT_EQ(run_parms.rehearse, c.rehearse);
        EXPECT_EQ(ut::numbers_of(ut::console_messages(p.out)), c.messages) << p.out;
    }
    // the usage help when too little follows the option
    Parsed p = parse({"--rehearse", "MIGRATE", "D=A"});
    EXPECT_EQ(p.rc, 4);
    EXPECT_TRUE(ut::console_messages(p.out).empty()) << p.out;
    EXPECT_NE(p.out.find("\n\n"), std::string::npos);
}
