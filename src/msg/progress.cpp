// The terminal status line: the lists being worked through, drawn on standard error.
#include "msg/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "base/fixed_text.h"
#include "base/run_parms.h"

namespace {

constexpr int kMaxLevels = 2;
constexpr long kRedrawNanos = 100L * 1000 * 1000;  // at most ten redraws a second
constexpr const char* kClearLine = "\r\033[K";

struct level {
    const char* what;
    int total;
    int done;
    long long started;  // monotonic nanoseconds
};

struct progress_state {
    int terminal = -1;  // -1 not yet asked, 0 no, 1 yes
    int depth = 0;      // lists begun and not ended; only the first kMaxLevels are shown
    level levels[kMaxLevels];
    bool shown = false;
    long long last_draw = 0;
};

progress_state progress;

long long now_nanos() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

bool on_terminal() {
    if (progress.terminal < 0) progress.terminal = isatty(STDERR_FILENO) ? 1 : 0;
    return progress.terminal == 1;
}

// Columns the line may take: one less than the terminal's width, so that it never wraps (a
// wrapped line could not be cleared from its own end).
size_t line_room() {
    struct winsize ws = {};
    size_t cols = 80;
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) cols = ws.ws_col;
    return cols - 1;
}

// "about 1m 05s left", from the time the innermost list has taken so far.
void time_left(const level& l, long long now, char* out, size_t size) {
    long long spent = now - l.started;
    if (l.done <= 0 || spent < kRedrawNanos) {
        snprintf(out, size, "estimating the time left");
        return;
    }
    long long left = spent / l.done * (l.total - l.done) / 1000000000LL;
    if (left >= 3600)
        snprintf(out, size, "about %lldh %02lldm left", left / 3600, left / 60 % 60);
    else if (left >= 60)
        snprintf(out, size, "about %lldm %02llds left", left / 60, left % 60);
    else
        snprintf(out, size, "about %llds left", left);
}

void draw(long long now) {
    int shown_levels = progress.depth < kMaxLevels ? progress.depth : kMaxLevels;
    if (shown_levels == 0) return;
    fixed_text<400> line;
    line.set(kClearLine);
    line.append(run_parms.command);
    char piece[160];
    for (int i = 0; i < shown_levels; ++i) {
        const level& l = progress.levels[i];
        snprintf(piece, sizeof piece, "%s %s %d of %d", i == 0 ? ":" : ",", l.what, l.done,
                 l.total);
        line.append(piece);
    }
    const level& inner = progress.levels[shown_levels - 1];
    int percent = inner.total > 0 ? static_cast<int>(100LL * inner.done / inner.total) : 100;
    char left[64];
    time_left(inner, now, left, sizeof left);
    snprintf(piece, sizeof piece, " (%d%%), %s", percent, left);
    line.append(piece);
    size_t room = line_room() + 4;  // the clearing sequence takes no columns
    if (line.size() > room) line.cut(room);
    fputs(line.c_str(), stderr);
    fflush(stderr);
    progress.shown = true;
    progress.last_draw = now;
}

}  // namespace

void progress_begin(const char* what, int total) {
    if (!on_terminal()) return;
    if (progress.depth < kMaxLevels)
        progress.levels[progress.depth] = {what, total < 0 ? 0 : total, 0, now_nanos()};
    ++progress.depth;
    progress.last_draw = 0;  // a new list shows at once
    progress_step(0);
}

void progress_step(int done) {
    if (!on_terminal() || progress.depth == 0) return;
    int inner = (progress.depth < kMaxLevels ? progress.depth : kMaxLevels) - 1;
    if (progress.depth <= kMaxLevels) progress.levels[inner].done = done;
    long long now = now_nanos();
    if (progress.last_draw != 0 && now - progress.last_draw < kRedrawNanos) return;
    draw(now);
}

void progress_end() {
    if (!on_terminal() || progress.depth == 0) return;
    --progress.depth;
    if (progress.depth == 0)
        progress_clear();
    else
        progress.last_draw = 0;  // the outer list's next step shows it without the inner one
}

void progress_clear() {
    if (!progress.shown) return;
    fputs(kClearLine, stderr);
    fflush(stderr);
    progress.shown = false;
}
