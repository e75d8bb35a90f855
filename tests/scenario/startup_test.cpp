// Whole runs that end in start-up: the command line, the run files and the password file.
#include "harness.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

using scenario::Instance;
using scenario::RunResult;

namespace {

// An instance whose environment connection is the local server LOCAL.
struct StartupInstance : Instance {
    // Only LOCAL is created here, and no test below creates the servers it names in D= and S=, so
    // a run that gets past its start-up checks still finds nothing set up for it to convert.
    StartupInstance() {
        create_server("LOCAL", "workstation");
        set_default_server("LOCAL");
    }
};

// One matching name is enough, and an empty list gives false. The list also covers files left by
// earlier runs in the same instance, so in a loop over one instance a single stray file fails the
// later cases too.
bool has_run_files(const RunResult& r) {
    for (const auto& f : r.files)
        if (f.ends_with(".RPT") || f.ends_with(".TRC")) return true;
    return false;
}

}  // namespace

TEST(Startup, FewerThanThreeArgumentsPrintUsage) {
    StartupInstance inst;
    // Zero, one and two arguments. The last two lists are correct as far as they go, so it is the
    // count alone that brings up the usage text.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{}, {"MIGRATE"}, {"MIGRATE", "D=X"}}) {
        RunResult r = inst.rzvmig(args);
        EXPECT_EQ(r.exit_code, 4);
        // 16 usage lines plus four empty separator lines, no stamp, no identifiers.
        int lines = 0, empty = 0;
        std::istringstream in(r.out);
        std::string line;
        // getline yields no extra empty line after a final newline, so the counts below are those
        // of the printed lines.
        while (std::getline(in, line)) {
            ++lines;
            if (line.empty()) ++empty;
            EXPECT_EQ(line.find("RZV2"), std::string::npos) << line;
        }
        EXPECT_EQ(lines, 20);
        EXPECT_EQ(empty, 4);
        EXPECT_FALSE(has_run_files(r));
    }
}

TEST(Startup, CommandLineFaultsGiveOneMessageOnTheConsoleOnly) {
    StartupInstance inst;
    struct Case {
        std::vector<std::string> args;
        int message;
        std::string shown;  // text the message must carry, if any
    };
    // Each case must yield one message even where two rules are broken, so the table also fixes
    // the order of the checks. In the last case the nine characters of D=ABCDEFGHI are reported
    // and S=9 is not. The eight arguments with S= given twice are reported for their number, not
    // for the repeated keyword. V=32768 is one above the largest signed 16-bit value.
    const std::vector<Case> cases = {
        {{"D=X", "MIGRATE", "S=Y"}, kMsgKeywordFirst, ""},
        {{"MIGRATE", "D=A", "S=B", "JUNK"}, kMsgNotKeyword, "JUNK"},
        {{"MIGRATE", "D=A", "S=B", "X=1"}, kMsgArgumentRefused, "X="},
        {{"COPY", "D=A", "S=B"}, kMsgUnknownCommand, ""},
        {{"MIGRATE", "D=A", "C=B", "T=C"}, kMsgKeywordCombination, ""},
        {{"MIGRATE", "D=A", "S=B", "V=1", "V=2"}, kMsgKeywordCombination, ""},
        {{"MIGRATE", "D=A", "S=9AB"}, kMsgArgumentRefused, "9AB"},
        {{"MIGRATE", "D=A", "S="}, kMsgArgumentRefused, ""},
        {{"MIGRATE", "D=ABCDEFGHI", "S=X"}, kMsgValueTooLong, "ABCDEFGHI"},
        {{"FALLBACK", "D=A", "S=B", "V=1A"}, kMsgVersionNotNumber, "1A"},
        {{"MIGRATE", "D=A", "S=B", "C=X", "T=Y", "U=Z", "V=1", "S=Q"}, kMsgTooManyArguments, ""},
        {{"MIGRATE", "D=A", "S=B", "C=X", "T=Y", "U=ABCDEFGHIJKLMNOPQRS"},
         kMsgValueTooLong,
         "ABCDEFGHIJKLMNOPQRS"},
        {{"MIGRATE", "D=A", "S=B", "V=123456789"}, kMsgVersionOutOfRange, "123456789"},
        {{"MIGRATE", "D=A", "S=B", "V=32768"}, kMsgVersionOutOfRange, "32768"},
        {{"MIGRATE", "D=ABCDEFGHI", "S=9"}, kMsgValueTooLong, "ABCDEFGHI"},
    };
    for (const auto& c : cases) {
        RunResult r = inst.rzvmig(c.args);
        std::string cmd;
        for (const auto& a : c.args) cmd += a + " ";
        SCOPED_TRACE(cmd);
        EXPECT_EQ(r.exit_code, 4);
        // The whole list is compared: a second fault reported for the same command line, or a
        // message about opened run files, fails the case.
        EXPECT_EQ(r.messages(), std::vector<int>{c.message}) << r.out;
        if (!c.shown.empty()) {
            std::string upper = c.shown;
            EXPECT_NE(r.out.find(upper), std::string::npos) << r.out;
        }
        EXPECT_FALSE(has_run_files(r));
    }
}

TEST(Startup, ValidCommandLineWritesRunFilesThenNeedsThePasswordFile) {
    StartupInstance inst;
    inst.remove_password_file();
    // Lower case is deliberate: the command and the keywords must be accepted in it, and the
    // report title and the trace name below still show MIGRATE.
    RunResult r = inst.rzvmig({"migrate", "d=mig1", "s=srv1"});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.messages(),
              (std::vector<int>{kMsgTraceBegins, kMsgSummaryToReport, kMsgFileNotOpened}))
        << r.out;
    EXPECT_NE(r.out.find("DBA1.PWD"), std::string::npos) << r.out;

    // Report: star line, centred title, centred date, star line, two header texts, dash line,
    // and no summary line.
    std::istringstream rep(r.report);
    std::vector<std::string> lines;
    for (std::string l; std::getline(rep, l);) lines.push_back(l);
    // Fatal on purpose, because the fixed indexes and the last-but-one line read below need these
    // lines to exist.
    ASSERT_GE(lines.size(), 5u) << r.report;
    EXPECT_EQ(lines[0], std::string(79, '*'));
    // The title has 21 characters: 28 blanks on each side and the two stars make 79, the width of
    // the star lines.
    EXPECT_EQ(lines[1],
              "*" + std::string(28, ' ') + "MIGRATE ACTION REPORT" + std::string(28, ' ') + "*");
    // The date changes from run to run, so only the width of its line is checked.
    EXPECT_EQ(lines[2].size(), 79u);
    EXPECT_EQ(lines[3], std::string(79, '*'));
    EXPECT_EQ(lines.back(), std::string(129, '-'));
    EXPECT_EQ(r.summary(), lines[lines.size() - 2]);  // the second header text, nothing after it

    // Trace: banner, then 756 and 757 as stamped lines, then the start-up trace.
    std::regex trc_name("MIGRATE_[0-9]{8}_[0-9]{4}\\.TRC");
    bool named = false;
    // regex_match needs the whole name to fit, so a numbered trace such as one ending in _2.TRC
    // would not count. This instance has had no earlier run, so the plain name is free.
    for (const auto& f : r.files) named |= std::regex_match(f, trc_name);
    EXPECT_TRUE(named);
    // rfind with position 0 can match only at the very start, so nothing may precede the banner.
    EXPECT_EQ(r.trace.rfind(std::string(79, '*') + "\n", 0), 0u);
    EXPECT_NE(r.trace.find("MIGRATE ACTION TRACE"), std::string::npos);
    EXPECT_EQ(scenario::message_numbers(r.trace),
              (std::vector<int>{kMsgTraceBegins, kMsgSummaryToReport}));
    EXPECT_NE(r.trace.find("\nMIGRATION_INIT"), std::string::npos);
    // 734 is a message of opening files: console only.
    EXPECT_EQ(r.trace.find("RZV2734E"), std::string::npos);
}

TEST(Startup, PasswordFileContents) {
    StartupInstance inst;
    struct Case {
        std::string content;
        bool found;
    };
    // The password is the first word and must start at the first byte: leading white space is not
    // skipped. A word of 18 characters is not cut to 17 but counts as no password.
    const std::vector<Case> cases = {
        {"", false},
        {" s3cret\n", false},
        {"\ns3cret\n", false},
        {"ABCDEFGHIJKLMNOPQR", false},  // 18 bytes without white space
        {"ABCDEFGHIJKLMNOPQ\n", true},  // a 17-character word
        {"ABCDEFGHIJKLMNOPQ", true},    // 17 characters, then end of file
        {"pw extra words\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("password file: [" + c.content + "]");
        inst.write_password_file(c.content);
        RunResult r = inst.rzvmig({"MIGRATE", "D=MIG", "S=SRV"});
        // The exit code is 4 with or without a password, so the trace text is what tells the two
        // outcomes apart.
        EXPECT_EQ(r.exit_code, 4);
        if (c.found) {
            EXPECT_NE(r.trace.find("  A password was found (password file: DBA1.PWD)."),
                      std::string::npos)
                << r.trace;
            // For "pw extra words" this gives "pw". With no blank or newline, find_first_of
            // returns npos and substr takes all 17 characters. A word added to the table must not
            // occur by chance in the normal output, or the three searches below fail.
            std::string word = c.content.substr(0, c.content.find_first_of(" \n"));
            EXPECT_EQ(r.trace.find(word), std::string::npos) << "password in the trace";
            EXPECT_EQ(r.report.find(word), std::string::npos) << "password in the report";
            EXPECT_EQ(r.out.find(word), std::string::npos) << "password on the console";
        } else {
            EXPECT_EQ(r.messages(), (std::vector<int>{kMsgTraceBegins, kMsgSummaryToReport}))
                << r.out;
            EXPECT_NE(r.trace.find("  Did not find a password (password file: DBA1.PWD)."),
                      std::string::npos)
                << r.trace;
            // A summary line would carry the command padded with blanks, so its absence shows that
            // no result was recorded.
            EXPECT_EQ(r.summary().find("MIGRATE  "), std::string::npos);
        }
    }
}

TEST(Startup, UserIdComesFromTheEnvironmentConnection) {
    StartupInstance inst;
    RunResult r = inst.rzvmig({"MIGRATE", "D=MIG", "S=SRV"});
    EXPECT_NE(r.trace.find("\nIMP_CONNECT"), std::string::npos) << r.trace;
    // The command line names neither a user nor LOCAL, so both values must come from the
    // connection.
    EXPECT_NE(r.trace.find("\n  The userid is DBA1."), std::string::npos) << r.trace;
    EXPECT_NE(r.trace.find("\n  The local_srvr is LOCAL."), std::string::npos) << r.trace;
    // The level is a literal here, so it has to change together with the one the program prints.
    EXPECT_NE(r.trace.find("Current RZVMIG maintenance level:  GG04162."), std::string::npos);
}

// Password files that must not be used: each is refused with message 749, which names the file
// and the reason and never a byte of the file, and the run ends before any server is touched.
TEST(Startup, PasswordFilesThatMustNotBeUsed) {
    namespace fs = std::filesystem;
    StartupInstance inst;
    const fs::path pwd = inst.dir() / "DBA1.PWD";
    const fs::path elsewhere = inst.dir() / "elsewhere.txt";
    const std::string secret = "s3cret";
    // Returns a function that makes the file later, when its case runs. It captures p by value
    // because the parameter is gone by then. The content is written before the mode is set, since
    // a mode such as owner_read would prevent the owner from writing.
    auto mode = [&](fs::perms p) {
        return [&, p] {
            inst.write_password_file(secret + "\n");
            fs::permissions(pwd, p);
        };
    };
    using fs::perms;
    const perms rw = perms::owner_read | perms::owner_write;
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reason;
    };
    // A FIFO opened for reading normally waits for a writer, so that case also shows that the run
    // does not hang on it. The mode cases each add one bit to owner read and write, so each bit is
    // proved to be enough for a refusal.
    const std::vector<Case> cases = {
        {"a link to a private file",
         [&] {
             std::ofstream(elsewhere) << secret << "\n";
             // The target gets a private mode, so that the link itself is the only ground for
             // refusal.
             fs::permissions(elsewhere, rw);
             fs::create_symlink(elsewhere, pwd);
         },
         "symbolic link"},
        {"a link to nowhere", [&] { fs::create_symlink(inst.dir() / "nothing", pwd); },
         "symbolic link"},
        {"a FIFO without a writer", [&] { ASSERT_EQ(mkfifo(pwd.c_str(), 0600), 0); },
         "not a regular file"},
        {"a folder", [&] { fs::create_directory(pwd); }, "not a regular file"},
        {"readable by the group", mode(rw | perms::group_read), "group or others"},
        {"writable by the group", mode(rw | perms::group_write), "group or others"},
        {"readable by others", mode(rw | perms::others_read), "group or others"},
        {"writable by others", mode(rw | perms::others_write), "group or others"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all copes with a folder as well as a file, and removes a link without following
        // it, which is why the target is removed separately. The name must be free before make
        // runs, because creating a link or a FIFO fails on an existing name.
        fs::remove_all(pwd);
        fs::remove(elsewhere);
        c.make();
        RunResult r = inst.rzvmig({"MIGRATE", "D=MIG", "S=SRV"});
        EXPECT_EQ(r.exit_code, 4);
        EXPECT_EQ(r.messages(),
                  (std::vector<int>{kMsgTraceBegins, kMsgSummaryToReport, kMsgPasswordFileRefused}))
            << r.out;
        EXPECT_NE(r.out.find("DBA1.PWD"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
        for (const std::string* text : {&r.out, &r.err, &r.trace, &r.report})
            EXPECT_EQ(text->find(secret), std::string::npos) << "the password was shown";
        EXPECT_EQ(r.trace.find("A password was found"), std::string::npos) << r.trace;
    }
    fs::remove_all(pwd);

    // Owner-only modes are used, read-only too; execute bits expose nothing.
    for (perms p : {rw, perms::owner_read, rw | perms::group_exec | perms::others_exec}) {
        // The first call builds the function and the second runs it. The three modes are 0600,
        // 0400 and 0611.
        mode(p)();
        RunResult r = inst.rzvmig({"MIGRATE", "D=MIG", "S=SRV"});
        EXPECT_NE(r.trace.find("  A password was found (password file: DBA1.PWD)."),
                  std::string::npos)
            << r.out;
    }
}

// A NUL byte in the first word would log in with the part before it: there is no password.
TEST(Startup, PasswordWithANulByteIsNoPassword) {
    StartupInstance inst;
    // The lengths are given because a string built from the bare literal would end at the NUL. The
    // first content would otherwise pass as "abc", the second as an empty word.
    for (const std::string& content : {std::string("abc\0zz\n", 7), std::string("\0abc\n", 5)}) {
        inst.write_password_file(content);
        RunResult r = inst.rzvmig({"MIGRATE", "D=MIG", "S=SRV"});
        EXPECT_EQ(r.exit_code, 4);
        // This is the outcome of a file without a password, not of a refused file: message 749
        // must not appear.
        EXPECT_EQ(r.messages(), (std::vector<int>{kMsgTraceBegins, kMsgSummaryToReport})) << r.out;
        EXPECT_NE(r.trace.find("  Did not find a password (password file: DBA1.PWD)."),
                  std::string::npos)
            << r.trace;
    }
}
