// Special register values in the servers' text forms, from the system clock in local time.
#include "common/registers.h"

#include <cstdio>
#include <ctime>

namespace zbk {

namespace {

// Takes the wall clock as microseconds since the epoch and formats such a value as timestamp, date
// or time. The text functions all go through split(), so one clock value passed to each of them
// gives texts of the same moment.
struct Parts {
    std::tm tm{};
    long micros = 0;
};

Parts split(int64_t us) {
    Parts p;
    // 1500000 splits into 1 second and 500000 microseconds, shown as `.500000`.
    std::time_t secs = static_cast<std::time_t>(us / 1000000);
    p.micros = static_cast<long>(us % 1000000);
    localtime_r(&secs, &p.tm);
    return p;
}

}  // namespace

int64_t clock_now_us() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // The division drops the nanoseconds below one microsecond.
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

std::string timestamp_text(int64_t us) {
    Parts p = split(us);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d-%02d.%02d.%02d.%06ld", p.tm.tm_year + 1900,
                  p.tm.tm_mon + 1, p.tm.tm_mday, p.tm.tm_hour, p.tm.tm_min, p.tm.tm_sec, p.micros);
    return buf;
}

std::string date_text(int64_t us) {
    Parts p = split(us);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.tm.tm_year + 1900, p.tm.tm_mon + 1,
                  p.tm.tm_mday);
    return buf;
}

std::string time_text(int64_t us) {
    Parts p = split(us);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%02d", p.tm.tm_hour, p.tm.tm_min, p.tm.tm_sec);
    return buf;
}

}  // namespace zbk
