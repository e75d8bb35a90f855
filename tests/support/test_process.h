// Child processes for the tests: a program run with its arguments in a working folder, with
// values added to or taken from the inherited environment, its standard input given, its
// standard output and error caught (or sent to files), a time limit after which it is killed,
// and its end told as an exit code or a signal. Everything the child needs is made before the
// fork, so the helper may be called from several threads at once.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace test_process {

struct Spec {
    std::string program;  // a path: PATH is not searched
    std::vector<std::string> args;
    std::filesystem::path cwd;               // empty: the test's own working folder
    std::map<std::string, std::string> env;  // set in the child, over any inherited value
    std::vector<std::string> unset;          // inherited names the child does not get
    std::string input;                       // standard input; empty: end of file at once
    // Above 0: the child's RLIMIT_FSIZE, with SIGXFSZ ignored, so that a write past the limit
    // fails with EFBIG.
    long file_size_limit = 0;
    // Files for standard output and error (relative to `cwd`), made anew; empty: caught in
    // Result::out and Result::err. Files suit a child whose output the test reads as it grows.
    std::filesystem::path out_file, err_file;
    // Above 0: the child is killed with SIGKILL when it has not ended after this long.
    std::chrono::seconds limit{0};
};

struct Result {
    // The exit status, or 128 + the signal that ended the child (as a shell tells it); -1 when
    // the child could not be started.
    int exit_code = -1;
    int signal = 0;          // the signal that ended the child, 0 when it exited
    bool timed_out = false;  // killed at the limit
    std::string out;         // standard output and error when caught
    std::string err;
};

// Runs the program to its end.
Result run(const Spec& spec);

// A child running in the background; one that still runs when the object goes is killed.
class Child {
public:
    explicit Child(const Spec& spec);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // False once the child has ended (its end is kept for wait()); reads what it wrote so far.
    bool running();
    void send(int signal) const;
    // Waits for the end (or the limit) and tells it, with all the output caught.
    Result wait();

private:
    int pump(int timeout_ms);
    void drain();
    bool reap(bool block);

    pid_t pid_ = -1;
    int fds_[2] = {-1, -1};  // read ends of the caught standard output and error
    bool ended_ = false;
    std::chrono::steady_clock::time_point deadline_{};
    bool has_deadline_ = false;
    Result result_;
};

}  // namespace test_process
