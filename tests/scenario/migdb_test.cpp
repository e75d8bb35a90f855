// Whole runs through the migration-database check: the version of the run, its completeness,
// the server list and the registration work list.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "harness.h"

using namespace scenario;

namespace {

// LOCAL is the environment's connection, MIG the migration database.
struct MigdbInstance : Instance {
    // The Instance base is complete before this body runs, so its helpers can be called here.
    // LOCAL must be the default so that a run given D=MIG has to connect to MIG; the test that
    // makes MIG the default relies on this difference.
    MigdbInstance() {
        create_server("LOCAL", "workstation");
        set_default_server("LOCAL");
        make_migdb(*this, "MIG");
    }
};

// Returns SQL text and runs nothing, so a case can join it with other statements and send
// everything to MIG at once. Gaps are kept: {7, 9} gives two rows and no version 8.
std::string versions(std::initializer_list<int> vs) {
    std::string s;
    for (int v : vs) s += insert_version(v);
    return s;
}

// One registration per version, with the alias used as both DATA_ALIAS and DATA_SERVER. The
// default SRV1 matches the S=SRV1 of the cases; passing SRV2 leaves the run's data server without
// a registration.
std::string registrations(std::initializer_list<int> vs, const std::string& alias = "SRV1") {
    std::string s;
    for (int v : vs) {
        CdRow r;
        r.version = v;
        r.data_alias = alias;
        r.data_server = alias;
        s += insert_cd(r);
    }
    return s;
}

}  // namespace

TEST(Migdb, VersionOfTheRun) {
    struct Case {
        std::string name;
        std::string data;
        std::vector<std::string> args;
        int exit_code;              // 2 when start-up succeeds: the servers hold no control tables
        std::vector<int> messages;  // up to the first section
        std::string in_trace;       // a statement or line the trace must hold
        std::string on_console;     // a text the console must hold
    };
    // The data is picked so that a wrong choice shows. With versions 7 and 9, V=007 must read 7,
    // not the highest; V=010 means 10, which is above 9, and the console must repeat it as typed.
    // V=2 between 1 and 3 shows that lying below the highest is not enough: the version needs its
    // own row.
    const std::vector<Case> cases = {
        {"the default version is the highest",
         versions({1, 2, 3}) + registrations({1, 3}),
         {"MIGRATE", "D=MIG", "S=SRV1"},
         2,
         {kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionVerified},
         "FROM RZV.GLOBAL_CD_CNTL WHERE VERSION = 3 AND DATA_ALIAS",
         ""},
        {"V=007 uses 7",
         versions({7, 9}) + registrations({7}),
         {"MIGRATE", "D=MIG", "S=SRV1", "V=007"},
         2,
         {kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionVerified},
         "FROM RZV.VERSION_CONTROL WHERE VERSION = 7",
         ""},
        {"V= above the highest",
         versions({7, 9}) + registrations({7}),
         {"MIGRATE", "D=MIG", "S=SRV1", "V=010"},
         4,
         {kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionVerified, kMsgVersionNotFound},
         "",
         "010"},
        {"a version without a row",
         versions({1, 3}) + registrations({1, 3}),
         {"MIGRATE", "D=MIG", "S=SRV1", "V=2"},
         4,
         {kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionVerified, kMsgVersionNotFound},
         "",
         ""},
        {"V=0",
         versions({1, 3}) + registrations({1}),
         {"MIGRATE", "D=MIG", "S=SRV1", "V=0"},
         4,
         {kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionVerified, kMsgVersionNotFound},
         "",
         ""},
        {"PREPARE_TIME null",
         insert_version(1) + insert_version(2, false) + registrations({2}),
         {"MIGRATE", "D=MIG", "S=SRV1"},
         4,
         {kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionVerified, kMsgVersionNotPrepared},
         "",
         ""},
        {"empty version table",
         registrations({1}),
         {"MIGRATE", "D=MIG", "S=SRV1"},
         4,
         {kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionVerified, kMsgFetchFailed},
         "",
         ""},
        {"missing version table",
         "DROP TABLE RZV.VERSION_CONTROL;\n" + registrations({1}),
         {"MIGRATE", "D=MIG", "S=SRV1"},
         4,
         {kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionVerified, kMsgPrepareFailed},
         "",
         ""},
        {"work tables name no server",
         versions({1}),
         {"MIGRATE", "D=MIG", "S=SRV1"},
         4,
         {kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionVerified},
         "   --> Value found is 0.",
         ""},
        {"no registration for the data server",
         versions({1}) + registrations({1}, "SRV2"),
         {"MIGRATE", "D=MIG", "S=SRV1"},
         4,
         {kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionVerified, kMsgNoRegistrations},
         "",
         "SRV1"},
        {"a subscriber without subscriptions",
         versions({1}) + registrations({1}),
         {"MIGRATE", "D=MIG", "C=CNTL", "T=ROUT", "U=NOBODY"},
         2,
         {kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionVerified},
         "AND SUBSCRIBER = ?",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new instance, because its data stays in MIG and one case even drops the
        // version table.
        MigdbInstance inst;
        inst.sql("MIG", c.data);
        RunResult r = inst.rzvmig(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
        EXPECT_EQ(startup_messages(r), c.messages) << r.out;
        // An empty text means the case expects nothing particular here.
        if (!c.in_trace.empty()) {
            EXPECT_NE(r.trace.find(c.in_trace), std::string::npos) << r.trace;
        }
        if (!c.on_console.empty()) {
            EXPECT_NE(r.out.find(c.on_console), std::string::npos) << r.out;
        }
        if (c.exit_code == 4) {  // a run that ends in start-up writes no summary line
            EXPECT_EQ(r.summary().find(c.args[0]), std::string::npos);
        }
    }
}

TEST(Migdb, SummaryLineRepeatsTheArguments) {
    MigdbInstance inst;
    inst.sql("MIG", versions({7, 9}) + registrations({7}));
    RunResult r = inst.rzvmig({"migrate", "d=mig", "s=srv1", "v=007"});
    // These must be ASSERTs: substr throws std::out_of_range when its start lies past the end of a
    // short line.
    ASSERT_EQ(r.exit_code, 2) << r.out;
    const std::string s = r.summary();
    ASSERT_GE(s.size(), 24u + 10 + 16 + 19);
    // The command starts at offset 24, padded with blanks to 10 characters; the data server's
    // result (16) and the subscriber's (19) follow.
    EXPECT_EQ(s.substr(24, 10), "MIGRATE   ");
    // The arguments start at 24 + 10 + 16 + 19 = 69 and run to the end of the line, so the
    // trailing blank counts. They come back in upper case, but V=007 keeps its zeros.
    EXPECT_EQ(s.substr(24 + 10 + 16 + 19), "D=MIG S=SRV1 V=007 ");
}

TEST(Migdb, TheEnvironmentConnectionIsUsedWithoutConnect) {
    MigdbInstance inst;
    // Replaces LOCAL as the default, so the run already starts on the database that D= names and
    // no connection message is expected.
    inst.set_default_server("MIG");
    inst.sql("MIG", versions({1}) + registrations({1}));
    RunResult r = inst.rzvmig({"MIGRATE", "D=MIG", "S=SRV1"});
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_EQ(startup_messages(r), (std::vector<int>{kMsgTraceBegins, kMsgSummaryToReport}));
    // Cuts the trace at the first RZV2714I, so that connections made later do not count. If that
    // message is absent, find gives npos and the whole trace is searched.
    std::string until_sections = r.trace.substr(0, r.trace.find("RZV2714I"));
    EXPECT_EQ(until_sections.find("CONNECT_SERVER_1"), std::string::npos) << r.trace;
    // Shows that the check itself ran, so the missing CONNECT is not just a skipped step.
    EXPECT_NE(until_sections.find("\nCHECK_MIGDB"), std::string::npos);
}

TEST(Migdb, AMigrationDatabaseThatCannotBeReachedEndsTheRun) {
    MigdbInstance inst;
    RunResult r = inst.rzvmig({"MIGRATE", "D=NOSUCH", "S=SRV1"});
    EXPECT_EQ(r.exit_code, 4);
    // Compares all messages of the run, not only those of start-up, so a section that still began
    // would fail the test. The connection failure is expected twice.
    EXPECT_EQ(r.messages(), (std::vector<int>{kMsgTraceBegins, kMsgSummaryToReport,
                                              kMsgConnectionFailed, kMsgConnectionFailed}));
}
