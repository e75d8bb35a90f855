// Where messages and trace texts go: console, trace file, pieces of 130 characters.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "db/db_helpers.h"
#include "msg/issue_msg.h"
#include "msg/msg_catalog.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"
#include "run/run_files.h"
#include "test_support.h"

namespace {

// Sizes of the writes that reached the test stream, in order.
std::vector<size_t> writes;

// Write callback of the test stream. It returns n to say that everything was taken; a smaller
// count would put the stream into an error state.
ssize_t record_write(void*, const char*, size_t n) {
    writes.push_back(n);
    return static_cast<ssize_t>(n);
}

// The stream passes its output to record_write instead of a file, which makes the size of each
// piece visible. 300 characters arrive as 130, 130 and 40, and an empty text causes no write at
// all.
TEST(Trace, WrittenInPiecesOf130) {
    cookie_io_functions_t io = {nullptr, record_write, nullptr, nullptr};
    FILE* f = fopencookie(nullptr, "w", io);
    ASSERT_NE(f, nullptr);
    // Without buffering each write of the tracer reaches the callback on its own. A buffer would
    // merge the pieces and hide their sizes.
    setvbuf(f, nullptr, _IONBF, 0);
    trace_file = f;
    const std::pair<size_t, std::vector<size_t>> cases[] = {{300, {130, 130, 40}},
                                                            {130, {130}},
                                                            {131, {130, 1}},
                                                            {0, {}}};
    for (const auto& [len, pieces] : cases) {
        writes.clear();
        trace_printf("%s", std::string(len, 'T').c_str());
        EXPECT_EQ(writes, pieces) << len;
    }
    // Switching the trace off must suppress output even while a trace file is open.
    trace_on = false;
    writes.clear();
    trace_printf("%s", "not traced");
    EXPECT_TRUE(writes.empty());
    trace_on = true;
    // Cleared before the close so that later tests do not trace into a closed stream.
    trace_file = nullptr;
    fclose(f);
}

class Writer : public testing::Test {
protected:
    void SetUp() override {
        ut::reset_state();
        ut::open_test_catalog(dir.path);
    }
    void TearDown() override { msg_catalog_close(); }
    ut::TempDir dir;
};

// The console line begins with a 20-character stamp and ends in a newline. The trace gets the same
// line with the newline in front instead of behind, so it starts on a line of its own even after
// unfinished trace text.
TEST_F(Writer, MessagesOnConsoleAndOnALineOfTheirOwnInTheTrace) {
    ut::TraceCapture trace;
    table_name.set("RZV.QMXSNAP_UOW");
    msg_snapshot();
    testing::internal::CaptureStdout();
    issue_msg(kMsgTableMissing);
    write_msg_line();
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(out.size(), 20 + std::string("RZV2726E: <RZV.QMXSNAP_UOW>").size() + 1);
    EXPECT_EQ(out.substr(20), "RZV2726E: <RZV.QMXSNAP_UOW>\n");
    EXPECT_EQ(trace.text(), "\n" + out.substr(0, out.size() - 1));
}

// The trace is checked once after the loop, so a single message leaking into it fails the test.
TEST_F(Writer, CommandLineAndFileMessagesReachTheConsoleOnly) {
    ut::TraceCapture trace;
    for (int n : {kMsgValueTooLong, kMsgVersionNotNumber, kMsgFileNotOpened, kMsgKeywordFirst,
                  kMsgTooManyArguments, kMsgNotKeyword, kMsgUnknownCommand, kMsgArgumentRefused,
                  kMsgKeywordCombination, kMsgVersionOutOfRange}) {
        testing::internal::CaptureStdout();
        issue_msg(n);
        write_msg_line();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ut::numbers_of(ut::console_messages(out)), std::vector<int>{n});
    }
    EXPECT_EQ(trace.text(), "");
}

TEST_F(Writer, UsageLinesHaveNoStampNoIdentifierAndNoTrace) {
    // The identifier, its colon and one blank are removed. Of the three blanks in this text two
    // remain, which keeps the indentation of the usage line.
    ut::open_test_catalog(dir.path, {{kMsgUsageKeywordD, "RZV2780I:   S=data server"}});
    ut::TraceCapture trace;
    testing::internal::CaptureStdout();
    issue_msg(kMsgUsageKeywordD);
    write_msg_line();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  S=data server\n");
    EXPECT_EQ(trace.text(), "");
}

}  // namespace
