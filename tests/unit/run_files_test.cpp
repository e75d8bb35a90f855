// Banners, file names, the message stamp and the summary line of the run files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/run_parms.h"
#include "msg/msg_writer.h"
#include "run/dispatch.h"
#include "run/run_files.h"
#include "run/summary_line.h"
#include "test_support.h"

namespace {

// Takes calendar values and converts them to the offsets of struct tm: years count from 1900 and
// months from 0. Weekday and day of the year stay 0 and are not worked out.
struct tm at(int year, int month, int day, int hour, int min, int sec) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    return t;
}

// The 79 columns include both asterisks, so 77 are left for text and blanks; the newline makes the
// length 80. A text of 21 leaves 56 blanks, 28 on each side. A text of 22 leaves 55, and the odd
// blank goes in front: 28 and 27.
TEST(Banner, CentredLinesAreSeventyNineWide) {
    struct Case {
        const char* text;
        size_t before, after;
    };
    const Case cases[] = {
        {"MIGRATE ACTION REPORT", 28, 28},   // 78 - 21 odd: one more after
        {"FALLBACK ACTION REPORT", 28, 27},  // 78 - 22 even: one fewer after
        {"CLEANUP ACTION TRACE", 29, 28},
        {"Jul 03 2001 14:05:00", 29, 28},
        {"", 39, 38},
        {"X", 38, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Two more than the width, for the newline and the terminating null.
        char line[kBannerWidth + 2];
        build_centred_line(c.text, line);
        std::string expected = "*" + std::string(c.before, ' ') + c.text +
                               std::string(c.after, ' ') + "*\n";
        EXPECT_EQ(std::string(line), expected);
        EXPECT_EQ(strlen(line), 80u);
    }
    char line[kBannerWidth + 2];
    build_centred_line(std::string(200, 'W').c_str(), line);  // cut, never wider
    EXPECT_EQ(strlen(line), 80u);
    // Index 78 is the last column, so the closing asterisk survives when the text is cut.
    EXPECT_EQ(line[78], '*');
}

// Date text and stamp are both 20 characters, hence the buffers of 21. The stamp includes a
// trailing blank that separates it from the message. The file base leaves out the seconds, so two
// runs of one command within the same minute get the same name.
TEST(Banner, DateTextFileBaseAndStamp) {
    struct tm t = at(2001, 7, 3, 14, 5, 9);
    char date[21];
    build_date_text(t, date);
    EXPECT_STREQ(date, "Jul 03 2001 14:05:09");
    fixed_text<79> base;
    build_run_file_base("MIGRATE", t, base);
    EXPECT_STREQ(base.c_str(), "MIGRATE_20010703_1405");
    char stamp[21];
    build_stamp(t, stamp);
    EXPECT_STREQ(stamp, "2001-07-03-14:05:09 ");
    // The last month and midnight check the upper end of the month names and the zero padding of
    // the time.
    build_date_text(at(1999, 12, 31, 0, 0, 0), date);
    EXPECT_STREQ(date, "Dec 31 1999 00:00:00");
}

// Short values are padded so that the columns line up: "CLEANUP" gets three blanks and "FALLBACK"
// two before the first status. The arguments are not padded; each is followed by one blank, also
// the last one before the newline.
TEST(Summary, ColumnsOfTheSummaryLine) {
    ut::reset_state();
    struct Case {
        const char* command;
        const char* data;
        const char* subscriber;
        std::vector<std::string> args;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"CLEANUP",
         "Success  ",
         "-",
         {"D=M", "S=A"},
         "Mar 05 2024 09:07:03    CLEANUP   Success         -                  D=M S=A \n"},
        {"FALLBACK",
         "Pending  ",
         "Failure  ",
         {"D=M", "S=A", "C=X", "T=Y", "U=Z"},
         "Mar 05 2024 09:07:03    FALLBACK  Pending         Failure            D=M S=A C=X T=Y U=Z "
         "\n"},
        {"MIGRATE",
         "Failure  ",
         "Pending  ",
         {"V=2", "D=M", "S=A", "C=X", "T=Y", "U=Z"},
         "Mar 05 2024 09:07:03    MIGRATE   Failure         Pending            V=2 D=M S=A C=X T=Y "
         "U=Z \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        run_parms.command.set(c.command);
        side_outcomes[SIDE_DATA_SERVER].status.set(c.data);
        side_outcomes[SIDE_SUBSCRIBER].status.set(c.subscriber);
        // The first two entries are the program and the command. The line shows the command in its
        // own column, so the argument list begins with the third entry.
        std::vector<std::string> owned = {"rzvmig", c.command};
        owned.insert(owned.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        // The pointers refer to the strings in owned, which must not be changed or resized until
        // the line is built.
        for (auto& a : owned) argv.push_back(a.data());
        run_argc = static_cast<int>(argv.size());
        run_argv = argv.data();
        char line[1024];
        build_summary_line(at(2024, 3, 5, 9, 7, 3), line, sizeof line);
        EXPECT_EQ(std::string(line), c.expected);
    }
    // The vectors behind run_argv are gone after the loop, so the globals must not keep pointing
    // at them.
    run_argc = 0;
    run_argv = nullptr;
}

}  // namespace
