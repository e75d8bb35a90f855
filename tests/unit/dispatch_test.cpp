// The dispatcher run over test actions: section framing, which actions run, the statuses of
// both sides and the "Pending  " rules of each command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/run_parms.h"
#include "msg/msg_catalog.h"
#include "run/dispatch.h"
#include "test_support.h"

namespace {

// Names of the actions in the order they ran. The actions are plain functions without parameters,
// so they can report only through this shared list.
std::vector<std::string> calls;
int fail_in = -1;  // index of the action that fails, -1 for none

// Each N yields a distinct function that fits an action slot of the table. The name is recorded
// before the result is chosen, so a failing action still appears in calls: with fail_in 3,
// action<3> adds "a3" and then returns -500.
template <int N>
int action() {
    calls.push_back("a" + std::to_string(N));
    return N == fail_in ? -500 : 0;
}

// The shape of the real table, with test actions: MIGRATE data server a0..a5 then subscriber
// a6; FALLBACK subscriber a6 then data server a1, a2; CLEANUP data server a3 then subscriber a4.
const command_def kTable[] = {
    {"MIGRATE",
     2,
     {{SIDE_DATA_SERVER,
       false,
       6,
       {action<0>, action<1>, action<2>, action<3>, action<4>, action<5>}},
      {SIDE_SUBSCRIBER, true, 1, {action<6>}}}},
    {"FALLBACK",
     2,
     {{SIDE_SUBSCRIBER, false, 1, {action<6>}},
      {SIDE_DATA_SERVER, true, 2, {action<1>, action<2>}}}},
    {"CLEANUP",
     2,
     {{SIDE_DATA_SERVER, false, 1, {action<3>}}, {SIDE_SUBSCRIBER, false, 1, {action<4>}}}},
};

// One run and what it must leave behind. A status of "-" is expected for a side that was not named
// on the command line.
struct Case {
    const char* command;
    bool data, subscriber;  // sides named on the command line
    int fail;
    std::vector<std::string> calls;
    std::vector<int> msgs;
    const char *data_status, *subscriber_status;
};

// A failing action ends its own section. In MIGRATE and FALLBACK it also keeps the second section
// from running, and that side becomes "Pending  " if it was named. CLEANUP goes on to its second
// section even when the first one failed.
TEST(Dispatch, SectionsActionsAndStatuses) {
    ut::TempDir dir;
    // Example: FALLBACK failing a1 runs a6 first, so the subscriber side succeeds. Then a1 fails
    // and a2 is skipped, giving calls a6, a1 and a start and end message for both sections.
    const std::vector<Case> cases = {
        {"MIGRATE",
         true,
         false,
         -1,
         {"a0", "a1", "a2", "a3", "a4", "a5"},
         {kMsgSectionStarts, kMsgSectionSucceeded},
         "Success  ",
         "-"},
        {"MIGRATE",
         true,
         true,
         3,
         {"a0", "a1", "a2", "a3"},
         {kMsgSectionStarts, kMsgSectionFailed},
         "Failure  ",
         "Pending  "},
        {"MIGRATE",
         true,
         true,
         -1,
         {"a0", "a1", "a2", "a3", "a4", "a5", "a6"},
         {kMsgSectionStarts, kMsgSectionSucceeded, kMsgSectionStarts, kMsgSectionSucceeded},
         "Success  ",
         "Success  "},
        {"MIGRATE",
         false,
         true,
         -1,
         {"a6"},
         {kMsgSectionStarts, kMsgSectionSucceeded},
         "-",
         "Success  "},
        {"MIGRATE",
         true,
         false,
         5,
         {"a0", "a1", "a2", "a3", "a4", "a5"},
         {kMsgSectionStarts, kMsgSectionFailed},
         "Failure  ",
         "-"},
        {"FALLBACK",
         true,
         true,
         6,
         {"a6"},
         {kMsgSectionStarts, kMsgSectionFailed},
         "Pending  ",
         "Failure  "},
        {"FALLBACK",
         true,
         true,
         1,
         {"a6", "a1"},
         {kMsgSectionStarts, kMsgSectionSucceeded, kMsgSectionStarts, kMsgSectionFailed},
         "Failure  ",
         "Success  "},
        {"FALLBACK",
         true,
         false,
         -1,
         {"a1", "a2"},
         {kMsgSectionStarts, kMsgSectionSucceeded},
         "Success  ",
         "-"},
        {"CLEANUP",
         true,
         true,
         3,
         {"a3", "a4"},
         {kMsgSectionStarts, kMsgSectionFailed, kMsgSectionStarts, kMsgSectionSucceeded},
         "Failure  ",
         "Success  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " failing a" + std::to_string(c.fail));
        // Parameters and side outcomes are globals shared by the cases. The lines below set only
        // the servers of named sides, so a value left from the previous case would make an unnamed
        // side look named.
        ut::reset_state();
        ut::open_test_catalog(dir.path);
        run_parms.command.set(c.command);
        if (c.data) run_parms.data_srvr.set("SRV1");
        // The subscriber side gets two names. The frames are expected to show SUBSCR1, not ROUTE1.
        if (c.subscriber) {
            run_parms.routing_srvr.set("ROUTE1");
            run_parms.subscriber.set("SUBSCR1");
        }
        calls.clear();
        fail_in = c.fail;
        testing::internal::CaptureStdout();
        // The count must match the number of rows in kTable.
        run_sections(kTable, 3);
        auto msgs = ut::console_messages(testing::internal::GetCapturedStdout());
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(ut::numbers_of(msgs), c.msgs);
        // Statuses are compared with their trailing blanks: "Success  ", "Failure  " and "Pending
        // " are each nine characters long.
        EXPECT_STREQ(side_outcomes[SIDE_DATA_SERVER].status.c_str(), c.data_status);
        EXPECT_STREQ(side_outcomes[SIDE_SUBSCRIBER].status.c_str(), c.subscriber_status);
        for (const auto& m : msgs) {
            // each frame names the command, the role and the side's server (U= for the
            // subscriber side)
            bool data = m.text.find("<data server><SRV1>") != std::string::npos;
            bool sub = m.text.find("<subscriber><SUBSCR1>") != std::string::npos;
            // Searching backwards from position 0 can match only at the very start, so this
            // demands the command as a prefix. Role and server are looked for as one string, so a
            // frame pairing a role with the other side's server fails.
            EXPECT_TRUE(m.text.rfind("<" + std::string(c.command) + ">", 0) == 0 && (data || sub))
                << m.text;
        }
        msg_catalog_close();
    }
}

// 0x10000 is not zero, but its low 16 bits are, so the section counts as succeeded and 0 comes
// back. For -1100 the low 16 bits are 0xFBB4, so the section fails with 4.
TEST(Dispatch, SectionEndLooksAtTheLow16Bits) {
    ut::TempDir dir;
    ut::reset_state();
    ut::open_test_catalog(dir.path);
    testing::internal::CaptureStdout();
    EXPECT_EQ(section_end(0x10000, "data server", "S"), 0);
    EXPECT_EQ(section_end(-1100, "subscriber", "U"), 4);
    EXPECT_EQ(ut::numbers_of(ut::console_messages(testing::internal::GetCapturedStdout())),
              (std::vector<int>{kMsgSectionSucceeded, kMsgSectionFailed}));
    msg_catalog_close();
}

}  // namespace
