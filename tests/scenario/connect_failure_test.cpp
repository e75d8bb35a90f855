// A CONNECT TO that fails: message 703 tells it twice (by the check of the CONNECT, with its
// rollback, and by the connect step), on the console and in the trace, with the server's own
// reason, and the run goes on as after any failure of its step (the side fails, or
// start-up ends at the migration database). Once the server takes the connection again, the
// same command finishes the job.
#include <gtest/gtest.h>

#include <fstream>

#include "capture_fixtures.h"
#include "harness.h"

namespace fs = std::filesystem;
using namespace scenario;

namespace {

const std::vector<std::string> kMigrate = {"MIGRATE", "D=MIG", "S=SRV1"};

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

void set_password(const Instance& inst, const std::string& server, const std::string& password) {
    const fs::path pw = inst.dir() / ".other-pw";
    std::ofstream(pw) << password << "\n";
    inst.zbk({"user", server, inst.user(), "--password-file", pw.string()});
    fs::remove(pw);
}

}  // namespace

TEST(ConnectFailure, AFailedConnectToIsToldWithTheServersReason) {
    const std::string clean = clean_migrate_dump();
    struct Case {
        const char* name;
        const char* server;  // the server that refuses the connection
        const char* reason;  // part of its 703
        int exit_code;
        std::vector<int> messages;
        const char* summary_status;  // the data server's status in the summary line, "" for none
    };
    const std::vector<Case> cases = {
        {"the data server refuses the password",
         "SRV1",
         "SQLSTATE 08001, SQLCODE -30082, SQLERRMC 24; USERNAME AND/OR PASSWORD INVALID",
         2,
         {kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionVerified, kMsgSectionStarts,
          kMsgConnectionFailed, kMsgConnectionFailed, kMsgSectionFailed},
         "Failure"},
        {"the migration database refuses the password",
         "MIG",
         "SQLSTATE 08001, SQLCODE -30082, SQLERRMC 24; USERNAME AND/OR PASSWORD INVALID",
         4,
         {kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionFailed, kMsgConnectionFailed},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instance inst;
        standard_capture_setup(inst, "workstation");
        set_password(inst, c.server, "another-password");
        RunResult run = inst.rzvmig(kMigrate);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
        EXPECT_EQ(run.messages(), c.messages) << run.out;
        EXPECT_EQ(count_of(run.out, "RZV2703E"), 2u) << run.out;
        EXPECT_EQ(count_of(run.trace, "RZV2703E"), 2u) << run.trace;
        EXPECT_EQ(count_of(run.trace, "\n  ROLLBACK was performed."), 1u) << run.trace;
        EXPECT_NE(run.out.find(c.reason), std::string::npos) << run.out;
        if (*c.summary_status != '\0') {
            EXPECT_EQ(run.summary().substr(34, 7), c.summary_status) << run.summary();
        }

        set_password(inst, c.server, "s3cret");
        RunResult again = inst.rzvmig(kMigrate);
        EXPECT_EQ(again.messages().back(), kMsgSectionSucceeded) << again.out;
        EXPECT_EQ(server_dump(inst, "SRV1"), clean);
    }
}
