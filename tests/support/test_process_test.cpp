// The tests' process helper, with /bin/sh as the child: what reaches the child (arguments,
// input, environment, folder, limits), what comes back (both outputs whole, the end in its
// forms), and background children that are signalled or killed at their limit.
#include "test_process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;
using test_process::Child;
using test_process::Result;
using test_process::Spec;

namespace {

Spec sh(const std::string& script) {
    Spec s;
    s.program = "/bin/sh";
    s.args = {"-c", script};
    return s;
}

class Folder {
public:
    Folder() {
        std::random_device rd;
        while (!fs::create_directory(path_ = fs::temp_directory_path() /
                                             ("test-process-" + std::to_string(rd())))) {
        }
    }
    ~Folder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// More than a pipe holds on each output at once: a reader that drained one output to its end
// before the other would wait for ever.
TEST(TestProcess, BothOutputsComeBackWholeWithTheInputPassedThrough) {
    const std::string input(300000, 'i');
    Spec s = sh("cat; head -c 300000 /dev/zero | tr '\\0' e >&2; echo end; exit 3");
    s.input = input;
    Result r = test_process::run(s);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, input + "end\n");
    EXPECT_EQ(r.err, std::string(300000, 'e'));
    // No input: the child reads the end at once.
    EXPECT_EQ(test_process::run(sh("wc -c")).out, "0\n");
}

TEST(TestProcess, TheChildGetsItsFolderAndTheEnvironmentAsTold) {
    Folder dir;
    setenv("TEST_PROCESS_KEPT", "kept", 1);
    setenv("TEST_PROCESS_GONE", "gone", 1);
    setenv("TEST_PROCESS_OVER", "old", 1);
    Spec s = sh(
        "pwd; echo \"$TEST_PROCESS_KEPT/${TEST_PROCESS_GONE-unset}/$TEST_PROCESS_OVER/$1\"");
    s.args.insert(s.args.end(), {"sh", "an argument"});
    s.cwd = dir.path();
    s.env = {{"TEST_PROCESS_OVER", "new"}};
    s.unset = {"TEST_PROCESS_GONE"};
    Result r = test_process::run(s);
    EXPECT_EQ(r.out, fs::canonical(dir.path()).string() + "\nkept/unset/new/an argument\n");
    for (const char* name : {"TEST_PROCESS_KEPT", "TEST_PROCESS_GONE", "TEST_PROCESS_OVER"})
        unsetenv(name);
}

TEST(TestProcess, TheEndIsToldAsAnExitCodeOrASignal) {
    struct Case {
        const char* name;
        Spec spec;
        int exit_code;
        int signal;
        bool timed_out;
    };
    Spec missing;
    missing.program = "/nonexistent/program";
    Spec no_folder = sh("true");
    no_folder.cwd = "/nonexistent/folder";
    Spec hung = sh("echo started; exec sleep 60");
    hung.limit = std::chrono::seconds(1);
    const Case cases[] = {
        {"exit 0", sh("exit 0"), 0, 0, false},
        {"exit 11", sh("exit 11"), 11, 0, false},
        {"SIGTERM", sh("kill -TERM $$"), 128 + SIGTERM, SIGTERM, false},
        {"no such program", missing, 127, 0, false},
        {"no such folder", no_folder, 126, 0, false},
        {"past its limit", hung, 128 + SIGKILL, SIGKILL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = test_process::run(c.spec);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.signal, c.signal);
        EXPECT_EQ(r.timed_out, c.timed_out);
    }
    // What a child killed at its limit wrote before is kept.
    EXPECT_EQ(test_process::run(hung).out, "started\n");
}

// The limit cuts writes to files; the caught output is a pipe, which it does not cut.
TEST(TestProcess, AFileSizeLimitFailsFileWritesOnly) {
    Folder dir;
    Spec s = sh("head -c 3000 /dev/zero > big || echo refused >&2; head -c 5000 /dev/zero");
    s.cwd = dir.path();
    s.file_size_limit = 1024;
    Result r = test_process::run(s);
    EXPECT_EQ(r.signal, 0);
    EXPECT_NE(r.err.find("refused"), std::string::npos) << r.err;
    EXPECT_EQ(fs::file_size(dir.path() / "big"), 1024u);
    EXPECT_EQ(r.out.size(), 5000u);
}

TEST(TestProcess, ABackgroundChildWritesItsFilesAndTakesASignal) {
    Folder dir;
    Spec s = sh("echo ready > mark; echo to-out; echo to-err >&2; exec sleep 60");
    s.cwd = dir.path();
    s.out_file = "console";
    s.err_file = dir.path() / "errors";
    Child c(s);
    while (c.running() && !fs::exists(dir.path() / "mark")) usleep(10000);
    ASSERT_TRUE(c.running());
    c.send(SIGINT);
    Result r = c.wait();
    EXPECT_EQ(r.signal, SIGINT);
    EXPECT_FALSE(c.running());
    EXPECT_EQ(read_file(dir.path() / "console"), "to-out\n");
    EXPECT_EQ(read_file(dir.path() / "errors"), "to-err\n");
    EXPECT_EQ(r.out, "");
}

// A child started while another one's outputs are open holds none of them (else a reader of
// the first would wait for the second to end): it has the same descriptors as one started alone.
TEST(TestProcess, AChildHoldsNoOtherChildsPipes) {
    const Spec list = sh("ls /proc/$$/fd");
    const std::string alone = test_process::run(list).out;
    Child other(sh("exec sleep 60"));
    EXPECT_EQ(test_process::run(list).out, alone);
}

}  // namespace
