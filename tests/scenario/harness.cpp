// Scenario harness: process running, the temporary instance and the readers of run results.
#include "harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace scenario {

std::string rzvmig_path() { return RZV_TEST_RZVMIG; }
std::string zbk_path() { return RZV_TEST_ZBK; }
fs::path ddl_dir() { return RZV_TEST_DDL_DIR; }

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace

ProcResult run_process(const std::string& program, const std::vector<std::string>& args,
                       const fs::path& cwd, const std::map<std::string, std::string>& env,
                       long file_size_limit) {
    ProcResult r;
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[1]);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        if (file_size_limit > 0) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit lim = {static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
            if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(125);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_fds = 2;
    char buf[65536];
    while (open_fds > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::vector<int> message_numbers(const std::string& console) {
    std::vector<int> numbers;
    std::istringstream in(console);
    std::string line;
    while (std::getline(in, line)) {
        // "YYYY-MM-DD-HH:MM:SS " then the identifier "RZV2nnnE:"
        if (line.size() < 29 || line[4] != '-' || line[10] != '-' || line[19] != ' ') continue;
        if (line.compare(20, 4, "RZV2") != 0 || line[27] != 'E') continue;
        numbers.push_back(std::atoi(line.substr(24, 3).c_str()));
    }
    return numbers;
}

std::vector<int> RunResult::messages() const { return message_numbers(out); }

std::string RunResult::summary() const {
    std::istringstream in(report);
    std::string line, last;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '*' || line[0] == '-') continue;
        last = line;
    }
    return last;
}

Instance::Instance(const std::string& user, const std::string& password)
    : user_(user), password_(password) {
    std::random_device rd;
    fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = base / ("rzvmig-scenario-" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            dir_ = candidate;
            break;
        }
    }
    zbk({"init"});
    zbk({"config", "user", user_});
    write_password_file(password_ + "\n");
}

Instance::~Instance() {
    if (!dir_.empty() && !std::getenv("RZV_KEEP_SCENARIO")) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

ProcResult Instance::zbk(const std::vector<std::string>& args, bool may_fail) const {
    std::vector<std::string> full = {"--instance", (dir_ / "zbk").string()};
    full.insert(full.end(), args.begin(), args.end());
    ProcResult r = run_process(zbk_path(), full, dir_);
    if (!may_fail && r.exit_code != 0) {
        std::string cmd;
        for (const auto& a : args) cmd += a + " ";
        ADD_FAILURE() << "zbk " << cmd << "exited " << r.exit_code << "\n" << r.err << r.out;
    }
    return r;
}

void Instance::create_server(const std::string& name, const std::string& platform) const {
    zbk({"create", name, "--platform", platform});
    fs::path pw = dir_ / ".pw";
    write_file(pw, password_ + "\n");
    zbk({"user", name, user_, "--password-file", pw.string()});
    fs::remove(pw);
}

void Instance::set_default_server(const std::string& name) const {
    zbk({"config", "default_server", name});
}

void Instance::ddl(const std::string& server, const std::string& script,
                   const std::string& schema) const {
    std::vector<std::string> args = {"sql", server};
    if (!schema.empty()) args.insert(args.end(), {"--user", schema});
    args.insert(args.end(), {"-f", (ddl_dir() / script).string()});
    zbk(args);
}

void Instance::sql(const std::string& server, const std::string& script,
                   const std::string& schema) const {
    fs::path f = dir_ / ".script.sql";
    write_file(f, script);
    std::vector<std::string> args = {"sql", server};
    if (!schema.empty()) args.insert(args.end(), {"--user", schema});
    args.insert(args.end(), {"-f", f.string()});
    zbk(args);
    fs::remove(f);
}

Rows Instance::query(const std::string& server, const std::string& select) const {
    ProcResult r = zbk({"sql", server, "--tsv", select});
    Rows rows;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> row;
        size_t start = 0;
        for (;;) {
            size_t tab = line.find('\t', start);
            std::string field = line.substr(start, tab == std::string::npos ? tab : tab - start);
            // CHAR values come back padded to their width; the blanks carry no information.
            while (!field.empty() && field.back() == ' ') field.pop_back();
            row.push_back(field);
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        rows.push_back(row);
    }
    return rows;
}

std::string Instance::object_type(const std::string& server, const std::string& owner,
                                  const std::string& name) const {
    // Try the host/workstation catalog first, then the midrange one.
    ProcResult r = zbk({"sql", server, "--tsv",
                        "SELECT TYPE FROM SYSQMX.SYSTABLES WHERE CREATOR = '" + owner +
                            "' AND NAME = '" + name + "'"},
                       true);
    if (r.exit_code != 0)
        r = zbk({"sql", server, "--tsv",
                 "SELECT TYPE FROM MRSYS.SYSTABLES WHERE DBNAME = '" + owner + "' AND NAME = '" +
                     name + "'"});
    std::string t = r.out;
    while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
    return t;
}

void Instance::write_password_file(const std::string& content) const {
    fs::path p = dir_ / (user_ + ".PWD");
    write_file(p, content);
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
}

void Instance::remove_password_file() const { fs::remove(dir_ / (user_ + ".PWD")); }

RunResult Instance::rzvmig(const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env, bool keep_files,
                           long file_size_limit) const {
    if (!keep_files) {
        for (const auto& e : fs::directory_iterator(dir_)) {
            std::string ext = e.path().extension().string();
            if (ext == ".RPT" || ext == ".TRC") fs::remove(e.path());
        }
    }
    std::map<std::string, std::string> full_env = {{"TZ", "UTC"},
                                                   {"ZBK_INSTANCE", (dir_ / "zbk").string()}};
    for (const auto& [k, v] : env) full_env[k] = v;
    ProcResult p = run_process(rzvmig_path(), args, dir_, full_env, file_size_limit);
    RunResult r;
    r.exit_code = p.exit_code;
    r.out = p.out;
    r.err = p.err;
    for (const auto& e : fs::directory_iterator(dir_)) {
        std::string name = e.path().filename().string();
        r.files.push_back(name);
        std::string ext = e.path().extension().string();
        std::error_code ec;
        if (!e.is_regular_file(ec)) continue;  // a FIFO planted by a test would block the read
        if (ext == ".TRC") r.trace = read_file(e.path());
        if (ext == ".RPT") r.report = read_file(e.path());
    }
    return r;
}

}  // namespace scenario
