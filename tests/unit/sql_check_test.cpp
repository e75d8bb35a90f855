// sql_check on outcomes filled in by hand: which states succeed, the two-step idiom, reported
// and silent failures, unknown vt codes.
#include <gtest/gtest.h>

#include <cstdio>

#include <cstring>
#include <string>

#include "db/db_session.h"
#include "msg/issue_msg.h"
#include "msg/msg_catalog.h"
#include "test_support.h"

namespace {

// Fills in an SQLCA as the database would leave it. The state takes exactly five bytes and sqlerrp
// eight, padded with blanks, both without a terminating null. The rest is zero, so there are no
// message tokens unless a test adds them.
struct sqlca outcome(const char* state, int code) {
    struct sqlca ca;
    memset(&ca, 0, sizeof ca);
    memcpy(ca.sqlstate, state, 5);
    ca.sqlcode = code;
    memcpy(ca.sqlerrp, "ZBK     ", 8);
    return ca;
}

// Standard output is captured for the whole test, which also swallows failure reports. They are
// therefore passed on to stderr when a capture ends. The trace member collects trace text for the
// same time.
class SqlCheck : public testing::Test {
protected:
    void SetUp() override {
        ut::reset_state();
        ut::open_test_catalog(dir.path);
        testing::internal::CaptureStdout();
    }
    void TearDown() override {
        std::string out = testing::internal::GetCapturedStdout();
        if (HasFailure()) fputs(out.c_str(), stderr);
        msg_catalog_close();
    }
    // Message numbers written since the last call.
    std::vector<int> console() {
        std::string out = testing::internal::GetCapturedStdout();
        if (HasFailure()) fputs(out.c_str(), stderr);  // failure reports were captured too
        // Starts a new capture at once, because TearDown expects one to be running.
        testing::internal::CaptureStdout();
        return ut::numbers_of(ut::console_messages(out));
    }
    ut::TempDir dir;
    ut::TraceCapture trace;
};

// The arguments of sql_check are the vt code, the outcome, the state to accept and whether a
// failure is reported. State 01004 succeeds although 00000 is given, while 02000 succeeds here
// because it is the accepted state.
TEST_F(SqlCheck, WarningsSucceedForEveryVtCodeAndNoRowOnlyWhenExpected) {
    const struct {
        const char* vt;
        const char* trace;
    } vts[] = {{"CM", "\n  .. SQL COMMIT is ok."},
               {"EX", "\n  .. SQL EXECUTE is ok."},
               {"EI", "\n  .. SQL EXECUTE IMMEDIATE is ok."},
               {"PE", "\n  .. SQL PREPARE STMT is ok."},
               {"OP", "\n  .. SQL OPEN CURSOR is ok."},
               {"CL", "\n  .. SQL CLOSE CURSOR is ok."},
               {"FH", "\n  .... SQL FETCH CURSOR is ok."},
               {"CN", "\n  .. SQL CONNECT is ok."},
               {"SE", "\n  .. SQL SELECT is ok."}};
    std::string expected;
    for (const auto& v : vts) {
        // Set to the failure value first, so the check below proves that success resets it to 0.
        last_sql.rc = 11;
        EXPECT_EQ(sql_check(v.vt, outcome("01004", 0), "00000", 1), 0) << v.vt;
        EXPECT_EQ(last_sql.rc, 0);
        EXPECT_EQ(sql_check(v.vt, outcome("00000", 0), "00000", 1), 0) << v.vt;
        EXPECT_EQ(sql_check(v.vt, outcome("02000", 100), "02000", 1), 0) << v.vt;
        // Three successful calls for each code, each adding one line to the trace.
        expected += std::string(v.trace) + v.trace + v.trace;
    }
    EXPECT_EQ(trace.text(), expected);
    EXPECT_EQ(console(), std::vector<int>{});
}

// No row found counts as a failure when 00000 is the accepted state. A reported failure returns 4,
// sets rc to 11, writes the message of its vt code and rolls back. EX and EI share one message.
TEST_F(SqlCheck, FailuresReportTheVtCodesMessageAndRollBack) {
    const std::pair<const char*, int> vts[] = {
        {"CM", kMsgCommitFailed},  {"EX", kMsgExecuteFailed},    {"EI", kMsgExecuteFailed},
        {"PE", kMsgPrepareFailed}, {"OP", kMsgOpenFailed},       {"CL", kMsgCloseFailed},
        {"FH", kMsgFetchFailed},   {"CN", kMsgConnectionFailed}, {"SE", kMsgSelectFailed}};
    std::vector<int> expected;
    for (const auto& [vt, msg] : vts) {
        EXPECT_EQ(sql_check(vt, outcome("02000", 100), "00000", 1), 4) << vt;
        EXPECT_EQ(last_sql.rc, 11);
        expected.push_back(msg);
    }
    EXPECT_EQ(console(), expected);
    std::string t = trace.text();
    size_t rollbacks = 0;
    for (size_t p = t.find("\n  ROLLBACK was performed."); p != std::string::npos;
         p = t.find("\n  ROLLBACK was performed.", p + 1))
        ++rollbacks;
    // One for each of the nine vt codes.
    EXPECT_EQ(rollbacks, 9u);
    // The rollback must not replace the outcome that caused it, since messages and callers still
    // need it.
    EXPECT_STREQ(last_sql.sqlstate.c_str(), "02000");
    EXPECT_EQ(last_sql.sqlcode, 100);
}

// Two states are accepted by checking the same outcome twice: the first call is silent and the
// second reports. 52011 fails the first check and passes the second, which sets rc back to 0.
// 42601 fails both but yields one message.
TEST_F(SqlCheck, TwoStepIdiomAcceptsEitherStateOnceReported) {
    const struct {
        const char* state;
        int rc;
        int sql_rc;
        std::vector<int> msgs;
    } cases[] = {
        {"42711", 0, 0, {}},
        {"52011", 0, 0, {}},
        {"00000", 0, 0, {}},
        {"42601", 4, 11, {kMsgExecuteFailed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        struct sqlca ca = outcome(c.state, -1);
        int rc = sql_check("EI", ca, "42711", 0);
        if (rc != 0) rc = sql_check("EI", ca, "52011", 1);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(last_sql.rc, c.sql_rc);
        EXPECT_EQ(console(), c.msgs);
    }
}

// With reporting off the caller still learns of the failure through the result 4 and rc 11.
// Nothing is written, and the trace shows no rollback either.
TEST_F(SqlCheck, SilentFailureLeavesElevenAndNoMessage) {
    EXPECT_EQ(sql_check("PE", outcome("42704", -204), "00000", 0), 4);
    EXPECT_EQ(last_sql.rc, 11);
    EXPECT_EQ(console(), std::vector<int>{});
    EXPECT_EQ(trace.text(), "");
}

// An unknown code gives 4 even for a successful outcome. rc keeps its value, so here the return
// value alone tells of the problem, apart from the trace line.
TEST_F(SqlCheck, UnknownVtCodeLeavesSqlRc) {
    last_sql.rc = 0;
    EXPECT_EQ(sql_check("XX", outcome("00000", 0), "00000", 1), 4);
    EXPECT_EQ(last_sql.rc, 0);
    EXPECT_EQ(trace.text(), "\n ...... UNKNOWN vt code !!!!!!!!!!!");
    EXPECT_EQ(console(), std::vector<int>{});
}

// The cut happens inside sql_check, even when the connect succeeded. The 14 characters of the name
// become the first eight.
TEST_F(SqlCheck, TargetServerIsCutAfterEightCharacters) {
    connection.target_server.set("LONGSERVERNAME");
    sql_check("CN", outcome("00000", 0), "00000", 1);
    EXPECT_STREQ(connection.target_server.c_str(), "LONGSERV");
}

TEST_F(SqlCheck, OutcomeIsCopiedForMessages) {
    struct sqlca ca = outcome("23505", -803);
    const char mc[] = "RZV.T\xff"
                      "IX";
    memcpy(ca.sqlerrmc, mc, sizeof mc - 1);
    // The tokens are counted, not null-terminated: five characters, the separator and two more
    // make 8.
    ca.sqlerrml = static_cast<int16_t>(sizeof mc - 1);
    sql_check("EX", ca, "00000", 1);
    std::string text = current_msg.text.c_str();
    // The separator is shown as "; ", while the blanks that pad sqlerrp to eight characters are
    // kept.
    EXPECT_EQ(text, "RZV2769E: <23505><-803><RZV.T; IX><ZBK     >");
}

}  // namespace
