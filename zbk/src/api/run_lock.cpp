// The instance's run lock: an exclusive flock on <instance>/run.lock, taken without waiting and
// kept until the process ends, when the operating system releases it (so a crash leaves no
// stale lock). The file itself is never removed; it only tells a second taker who holds it.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "api/sqlca.h"
#include "common/instance.h"
#include "zbk/zbkapp.h"

namespace zbk {

namespace {

constexpr const char* kLockFile = "run.lock";
constexpr size_t kHolderLength = 60;

// The descriptors that hold a lock, by instance directory, open for the rest of the process.
std::map<std::string, int>& held() {
    static std::map<std::string, int> fds;
    return fds;
}

// Printable characters only, at most kHolderLength of them.
std::string shown(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n' || out.size() >= kHolderLength) break;
        out += (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') ? '?' : c;
    }
    return out;
}

std::string holder_record(const char* holder) {
    char when[32] = "";
    time_t now = time(nullptr);
    struct tm t;
    if (localtime_r(&now, &t)) strftime(when, sizeof when, "%Y-%m-%d-%H.%M.%S", &t);
    std::string name = shown(holder ? holder : "");
    if (name.empty()) name = "a program";
    return name + ", process " + std::to_string(getpid()) + ", since " + when + "\n";
}

// What the holder wrote into the lock file, or a plain word when it wrote nothing (yet).
std::string read_holder(int fd) {
    char buf[256];
    ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
    std::string text = n > 0 ? shown(std::string_view(buf, static_cast<size_t>(n))) : "";
    return text.empty() ? "another process" : text;
}

Outcome take(const char* holder) {
    std::filesystem::path instance = instance_dir();
    if (held().count(instance.string())) return Outcome{};
    if (Outcome o = check_instance(instance); !o.ok()) return o;
    std::string file = (instance / kLockFile).string();
    bool writable = true;
    int fd = -1;
    {
        PrivateFiles private_files;  // a new lock file is the owner's alone, as the instance
        fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        writable = false;
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0)
        return failure("58004", {std::strerror(errno)},
                       "The run lock file " + file + " cannot be opened: " + std::strerror(errno));
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        std::string who = err == EWOULDBLOCK ? read_holder(fd) : std::string();
        ::close(fd);
        if (err != EWOULDBLOCK)
            return failure("58004", {std::strerror(err)},
                           "The run lock of " + file + " cannot be taken: " + std::strerror(err));
        return failure("57033", {who},
                       "The run lock of instance " + instance.string() + " is held by " + who +
                           ".");
    }
    if (writable && ftruncate(fd, 0) == 0) {
        // The record is only a courtesy to a second taker; the lock holds without it.
        std::string record = holder_record(holder);
        ssize_t written = pwrite(fd, record.data(), record.size(), 0);
        (void)written;
    }
    held()[instance.string()] = fd;
    return Outcome{};
}

}  // namespace

}  // namespace zbk

extern "C" void zbk_take_run_lock(struct sqlca* ca, const char* holder) {
    zbk::fill_sqlca(ca, zbk::take(holder));
}
