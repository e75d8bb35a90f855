// Messages: the field table through the snapshot, the format check, the internal-error text
// for a missing or unusable text, and the installed catalog.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/run_parms.h"
#include "db/db_helpers.h"
#include "msg/issue_msg.h"
#include "msg/msg_catalog.h"
#include "msg/msg_context.h"
#include "msg/msg_fields.h"
#include "run/dispatch.h"
#include "test_support.h"

namespace {

// Adds texts to the test catalog that strain the format check: 760 has a %d, 761 has more %s than
// its message has fields, 763 ends in a lone percent sign. 762 is valid and mixes %% with four %s.
class Messages : public testing::Test {
protected:
    void SetUp() override {
        ut::reset_state();
        ut::open_test_catalog(dir.path, {{760, "RZV2760I: %d is not a string"},
                                         {761, "RZV2761E: %s and %s for one field"},
                                         {762, "RZV2762I: 100%% of %s %s %s %s"},
                                         {763, "RZV2763I: trailing %"}});
    }
    void TearDown() override { msg_catalog_close(); }
    ut::TempDir dir;
};

// section_start fills the fields itself; the test takes no snapshot beforehand. The test catalog
// puts each field in angle brackets, so the text shows their order as well as their values.
TEST_F(Messages, SectionMessagesShowCommandRoleAndServer) {
    run_parms.command.set("MIGRATE");
    testing::internal::CaptureStdout();
    section_start("data server", "SRV1");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(current_msg.number, kMsgSectionStarts);
    ASSERT_EQ(current_msg.count, 3);
    EXPECT_STREQ(current_msg.fields[0].c_str(), "MIGRATE");
    EXPECT_STREQ(current_msg.fields[1].c_str(), "data server");
    EXPECT_STREQ(current_msg.fields[2].c_str(), "SRV1");
    EXPECT_STREQ(current_msg.text.c_str(), "RZV2714I: <MIGRATE><data server><SRV1>");
    EXPECT_EQ(ut::numbers_of(ut::console_messages(out)), std::vector<int>{kMsgSectionStarts});
}

// sqlerrml decides how much of sqlerrmc counts. "RZV.MISSING" is 11 characters, so length 11 hides
// the second token; 11 plus the separator plus "SECOND" makes 18 and shows both. Each 0xff
// separator becomes "; " in the message field.
TEST_F(Messages, SqlFieldsShowSignedCodeAndCutTokens) {
    last_sql.sqlstate.set("42704");
    last_sql.sqlcode = -204;
    last_sql.sqlerrmc.set("RZV.MISSING\xffSECOND");
    last_sql.sqlerrml = 11;  // only the first token counts
    last_sql.sqlerrp.set("LPZ05010");
    msg_snapshot();
    issue_msg(kMsgFetchFailed);
    EXPECT_STREQ(current_msg.text.c_str(), "RZV2753E: <42704><-204><RZV.MISSING><LPZ05010>");
    last_sql.sqlerrml = 18;
    msg_snapshot();
    issue_msg(kMsgSelectFailed);
    // The context keeps the separator; the message shows it readably.
    EXPECT_STREQ(msg_context.sqlerrmc.c_str(), "RZV.MISSING\xffSECOND");
    EXPECT_STREQ(current_msg.fields[2].c_str(), "RZV.MISSING; SECOND");
    // The literal is split because a hex escape takes in every hex digit that follows, and A and B
    // are hex digits. The value has six bytes; a length of 5 drops the last separator, leaving ";
    // A; ; B".
    last_sql.sqlerrmc.set("\xff"
                          "A\xff\xff"
                          "B\xff");
    last_sql.sqlerrml = 5;
    msg_snapshot();
    issue_msg(kMsgSelectFailed);
    EXPECT_STREQ(current_msg.fields[2].c_str(), "; A; ; B");
}

// Messages read the context copied by msg_snapshot, not the live globals. A caller that changes a
// name must take a new snapshot before a message can show it.
TEST_F(Messages, TwoMessagesAfterOneSnapshotShowTheSameContext) {
    table_name.set("RZV.FIRST");
    run_parms.command.set("CLEANUP");
    msg_snapshot();
    // Changed after the snapshot, so neither message below may show it.
    table_name.set("RZV.SECOND");
    issue_msg(kMsgTableBegins);
    EXPECT_STREQ(current_msg.text.c_str(), "RZV2704I: <CLEANUP><RZV.FIRST>");
    issue_msg(kMsgObjectIsTable);
    EXPECT_STREQ(current_msg.text.c_str(), "RZV2724I: <RZV.FIRST>");
}

// The order within a row matters, because the fields fill the %s of the text from left to right.
// An empty row stands for a message without fields.
TEST_F(Messages, FieldRowsOfTheTable) {
    struct Case {
        int number;
        std::vector<msg_field> fields;
    };
    const std::vector<Case> cases = {
        {kMsgConnectionFailed,
         {MF_SERVER_ROLE, MF_SERVER, MF_SQLSTATE, MF_SQLCODE, MF_SQLERRMC, MF_SQLERRP}},
        {kMsgNoSubscriptionsAtServer, {MF_SUBSCRIBER, MF_SERVER_ROLE, MF_SERVER}},
        {kMsgBackupNameTaken, {MF_TABLE, MF_BACKUP_TABLE, MF_OTHER_OBJECT}},
        {kMsgFileNotOpened, {MF_FILE}},
        {kMsgVersionNotFound, {MF_VERSION}},
        {kMsgTraceBegins, {MF_COMMAND, MF_RUN_FILE_BASE}},
        {kMsgServerNeedsOwnRun, {MF_COMMAND, MF_MIGDB, MF_ALIAS_SERVER, MF_VERSION}},
        {kMsgDataServerStillRead, {MF_SERVER}},
        {kMsgNoSubscriptionSets, {MF_SUBSCRIBER}},
        {kMsgCommitFailed, {MF_SQLSTATE, MF_SQLCODE, MF_SQLERRMC, MF_SQLERRP}},
        {kMsgNotUsed700, {}},
        {kMsgKeywordCombination, {}},
        {kMsgUsageKeywordU, {}},
    };
    for (const Case& c : cases) {
        msg_field f[kMaxMsgFields];
        // The return value is the number of entries filled in, so only the first n elements of f
        // are compared.
        int n = msg_fields_of(c.number, f);
        EXPECT_EQ(std::vector<msg_field>(f, f + n), c.fields) << c.number;
    }
}

// Only %s and %% are accepted, without widths or other conversions. Fewer %s than fields is fine,
// since surplus arguments are ignored; more would read arguments that were not passed.
TEST_F(Messages, FormatCheck) {
    struct Case {
        const char* text;
        int fields;
        bool ok;
    };
    const Case cases[] = {
        {"RZV2700I: plain", 0, true},     {"RZV2700I: %s", 1, true},
        {"RZV2700I: %s", 0, false},       {"RZV2700I: %s %s", 1, false},
        {"RZV2700I: 50%% done", 0, true}, {"RZV2700I: %d", 1, false},
        {"RZV2700I: %n", 1, false},       {"RZV2700I: %5s", 1, false},
        {"RZV2700I: end %", 1, false},    {"RZV2700I: %s", 4, true},
    };
    for (const Case& c : cases) EXPECT_EQ(msg_format_ok(c.text, c.fields), c.ok) << c.text;
    // The longest accepted text is 511 characters; 512 is refused even without any conversion.
    EXPECT_FALSE(msg_format_ok(std::string(512, 'x').c_str(), 0));
    EXPECT_TRUE(msg_format_ok(std::string(511, 'x').c_str(), 0));
}

// A text that fails the format check is treated like a missing one: found is 0, the internal-error
// text replaces it and one line goes to the trace. All three kinds of bad text must take that
// path.
TEST_F(Messages, UnusableTextsTakeTheInternalErrorForm) {
    run_parms.subscriber.set("SUB1");
    connection.target_server.set("SRVX");
    msg_snapshot();
    ut::TraceCapture trace;
    for (int n : {760, 761, 763}) {
        issue_msg(n);
        EXPECT_EQ(current_msg.found, 0) << n;
        EXPECT_EQ(std::string(current_msg.text.c_str()).rfind("RZV1000S: INTERNAL ERROR", 0), 0u);
    }
    EXPECT_EQ(trace.text(), std::string("\n Did not get NLS message")
                                .append(std::string("\n Did not get NLS message"))
                                .append("\n Did not get NLS message"));
    // The four fields of this message are empty here, so only the blanks between them remain after
    // "of".
    issue_msg(762);  // %% is a literal percent
    EXPECT_EQ(current_msg.found, 1);
    EXPECT_STREQ(current_msg.text.c_str(), "RZV2762I: 100% of    ");
}

// Issuing a message must not disturb the SQL return code, since callers may still test it
// afterwards. Both the success value 0 and the failure value 11 are tried.
TEST_F(Messages, MissingCatalogGivesTheInternalErrorTextAndLeavesSqlRc) {
    msg_catalog_close();
    table_name.set("RZV.QMXSNAP_UOW");
    msg_snapshot();
    ut::TraceCapture trace;
    for (int rc : {0, 11}) {
        last_sql.rc = rc;
        issue_msg(kMsgTableMissing);
        EXPECT_EQ(last_sql.rc, rc);
        EXPECT_EQ(current_msg.found, 0);
        EXPECT_STREQ(current_msg.text.c_str(),
                     "RZV1000S: INTERNAL ERROR OCCURRED FOR MESSAGE NUMBER RZV2726E. ITS "
                     "SUBSTITUTION FIELDS ARE RZV.QMXSNAP_UOW. THE ERROR CODE IS .");
    }
    EXPECT_EQ(trace.text(), "\n Did not get NLS message\n Did not get NLS message");
    // This message has no fields, so the list in the text is empty and the period follows
    // directly.
    issue_msg(kMsgKeywordCombination);
    EXPECT_STREQ(current_msg.text.c_str(),
                 "RZV1000S: INTERNAL ERROR OCCURRED FOR MESSAGE NUMBER RZV2741E. ITS "
                 "SUBSTITUTION FIELDS ARE . THE ERROR CODE IS .");
    // Several fields are joined by a comma and two blanks. The error code at the end stays empty
    // even though SQLCODE is -901.
    last_sql.sqlstate.set("58004");
    last_sql.sqlcode = -901;
    last_sql.sqlerrmc.set("disk");
    last_sql.sqlerrml = 4;
    last_sql.sqlerrp.set("ZBK");
    msg_snapshot();
    issue_msg(kMsgCommitFailed);
    EXPECT_STREQ(current_msg.text.c_str(),
                 "RZV1000S: INTERNAL ERROR OCCURRED FOR MESSAGE NUMBER RZV2772E. ITS "
                 "SUBSTITUTION FIELDS ARE 58004,  -901,  disk,  ZBK. THE ERROR CODE IS .");
}

// The text must be accepted as a format and grow long only through its fields. It has 10 + 480 + 8
// = 498 characters with its four %s, which is below the limit of 511.
TEST_F(Messages, LongFieldsAreCutNotOverrun) {
    alias_server.set("ALIAS");
    run_parms.migdb_name.set("MIGDB");
    run_parms.version_text.set(std::string(80, '9').c_str());
    msg_snapshot();
    // Opens the catalog again over the one from SetUp, so that 762 has the long text.
    ut::open_test_catalog(dir.path, {{762, "RZV2762I: " + std::string(480, 'x') + "%s%s%s%s"}});
    issue_msg(762);
    EXPECT_EQ(current_msg.found, 1);
    // Strictly less, because the terminating null needs a place in the buffer too.
    EXPECT_LT(current_msg.text.size(), kMsgTextSize);
}

// The installed catalog: a text for every number, usable as a format with its fields, and
// beginning with its identifier.
TEST(InstalledCatalog, EveryNumberHasAUsableText) {
    // Without the catalog no check below means anything, so the test stops here if it cannot be
    // opened.
    ASSERT_EQ(msg_catalog_open_file(RZV_TEST_CATALOG), 0) << RZV_TEST_CATALOG;
    for (int n = 700; n <= 789; ++n) {
        SCOPED_TRACE(n);
        std::string text = msg_catalog_text(n);
        msg_field f[kMaxMsgFields];
        int count = msg_fields_of(n, f);
        EXPECT_NE(text, kMsgDefaultText);
        EXPECT_TRUE(msg_format_ok(text.c_str(), count)) << text;
        // "RZV2nnnX: " with X the letter of what the message tells: I, W or E.
        EXPECT_EQ(text.rfind("RZV2" + std::to_string(n), 0), 0u) << text;
        // "RZV2" and three digits take positions 0 to 6, so the letter is at 7 and ": " at 8 and
        // 9. A size above 10 therefore requires at least one character of actual message. It is
        // tested first, which keeps the later positions within the text.
        EXPECT_TRUE(text.size() > 10 && strchr("IWE", text[7]) != nullptr &&
                    text.compare(8, 2, ": ") == 0)
            << text;
        EXPECT_EQ(text.find('\n'), std::string::npos);
        size_t strings = 0;
        for (size_t p = text.find("%s"); p != std::string::npos; p = text.find("%s", p + 2))
            ++strings;
        // Stricter than msg_format_ok, which lets a text use fewer fields than it is given: here
        // each field must have its own %s.
        EXPECT_EQ(strings, static_cast<size_t>(count)) << text;
    }
    msg_catalog_close();
}

}  // namespace
