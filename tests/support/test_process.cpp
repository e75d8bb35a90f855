// Child processes for the tests. The argument vector, the environment and every descriptor are
// made before the fork (descriptors close-on-exec, so that a child another thread starts at the
// same moment keeps none of them); between fork and exec the child only calls chdir, fcntl,
// dup2, signal, setrlimit and execve.
#include "test_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string_view>
#include <thread>

extern char** environ;

namespace test_process {

namespace {

namespace fs = std::filesystem;

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Standard input: the text in an anonymous file read from its start, or /dev/null.
int input_fd(const std::string& input) {
    if (input.empty()) return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int fd = memfd_create("test-input", MFD_CLOEXEC);
    for (size_t done = 0; fd >= 0 && done < input.size();) {
        ssize_t n = ::write(fd, input.data() + done, input.size() - done);
        if (n < 0 && errno != EINTR) close_fd(fd);
        if (n > 0) done += static_cast<size_t>(n);
    }
    if (fd >= 0) lseek(fd, 0, SEEK_SET);
    return fd;
}

int output_fd(const fs::path& cwd, const fs::path& file) {
    const fs::path p = file.is_relative() && !cwd.empty() ? cwd / file : file;
    return ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

// The inherited environment less the names the call removes or sets, then the ones it sets.
std::vector<std::string> child_environment(const Spec& spec) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        std::string_view kv(*e);
        std::string key(kv.substr(0, kv.find('=')));
        if (spec.env.count(key) ||
            std::find(spec.unset.begin(), spec.unset.end(), key) != spec.unset.end())
            continue;
        out.emplace_back(kv);
    }
    for (const auto& [k, v] : spec.env) out.push_back(k + "=" + v);
    return out;
}

// In the child: `fd` becomes descriptor `target`, open across exec.
void place(int fd, int target) {
    if (fd == target)
        fcntl(fd, F_SETFD, 0);
    else
        dup2(fd, target);
}

}  // namespace

Child::Child(const Spec& spec) {
    std::vector<std::string> argv_s{spec.program};
    argv_s.insert(argv_s.end(), spec.args.begin(), spec.args.end());
    std::vector<std::string> env_s = child_environment(spec);
    std::vector<char*> argv, envp;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string dir = spec.cwd.string();
    const rlimit fsize = {static_cast<rlim_t>(spec.file_size_limit),
                          static_cast<rlim_t>(spec.file_size_limit)};

    // Descriptors 0, 1, 2 of the child; for caught output, the pipes' write ends.
    int child_fds[3] = {input_fd(spec.input), -1, -1};
    const fs::path* files[2] = {&spec.out_file, &spec.err_file};
    bool ready = child_fds[0] >= 0;
    for (int i = 0; i < 2 && ready; ++i) {
        if (!files[i]->empty()) {
            child_fds[i + 1] = output_fd(spec.cwd, *files[i]);
        } else {
            int p[2];
            if (pipe2(p, O_CLOEXEC) == 0) {
                fds_[i] = p[0];
                child_fds[i + 1] = p[1];
            }
        }
        ready = child_fds[i + 1] >= 0;
    }
    if (ready) {
        if (spec.limit.count() > 0) {
            deadline_ = std::chrono::steady_clock::now() + spec.limit;
            has_deadline_ = true;
        }
        pid_ = fork();
        if (pid_ == 0) {
            if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
            for (int target = 0; target < 3; ++target) place(child_fds[target], target);
            if (spec.file_size_limit > 0) {
                signal(SIGXFSZ, SIG_IGN);
                if (setrlimit(RLIMIT_FSIZE, &fsize) != 0) _exit(125);
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }
    for (int& fd : child_fds) close_fd(fd);
    if (pid_ < 0) {
        close_fd(fds_[0]);
        close_fd(fds_[1]);
        ended_ = true;
    }
}

Child::~Child() {
    if (!ended_) {
        kill(pid_, SIGKILL);
        reap(true);
    }
    close_fd(fds_[0]);
    close_fd(fds_[1]);
}

void Child::send(int signal) const {
    if (!ended_) kill(pid_, signal);
}

// Reads what the child wrote, waiting up to `timeout_ms` (-1: until something comes): the
// number of outputs that had something (or ended), -1 when none is open (or none was caught).
int Child::pump(int timeout_ms) {
    if (fds_[0] < 0 && fds_[1] < 0) return -1;
    pollfd fds[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    int n = poll(fds, 2, timeout_ms);
    if (n < 0 && errno != EINTR) {
        close_fd(fds_[0]);
        close_fd(fds_[1]);
        return -1;
    }
    std::string* sinks[2] = {&result_.out, &result_.err};
    char buf[65536];
    for (int i = 0; i < 2 && n > 0; ++i) {
        if (fds_[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t got = read(fds_[i], buf, sizeof buf);
        if (got > 0)
            sinks[i]->append(buf, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            close_fd(fds_[i]);
    }
    return std::max(n, 0);
}

// Reads what is there now, waiting for nothing more.
void Child::drain() {
    while (pump(0) > 0) {
    }
}

// Collects the child's end; true once it has ended.
bool Child::reap(bool block) {
    if (ended_) return true;
    int status = 0;
    pid_t got;
    do got = waitpid(pid_, &status, block ? 0 : WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got == 0) return false;
    ended_ = true;
    if (got < 0) return true;  // not ours to wait for any more: nothing to tell
    if (WIFEXITED(status)) result_.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        result_.signal = WTERMSIG(status);
        result_.exit_code = 128 + result_.signal;
    }
    return true;
}

bool Child::running() {
    drain();
    return !reap(false);
}

Result Child::wait() {
    for (;;) {
        if (has_deadline_ && std::chrono::steady_clock::now() >= deadline_) {
            if (!ended_) {
                kill(pid_, SIGKILL);
                result_.timed_out = true;
                reap(true);
            }
            break;
        }
        // While an output is open, the child (or one it started) still runs.
        if (pump(has_deadline_ ? 20 : -1) >= 0) continue;
        if (reap(!has_deadline_)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // What is left in the pipes, without waiting for any child the child started.
    drain();
    return result_;
}

Result run(const Spec& spec) { return Child(spec).wait(); }

}  // namespace test_process
