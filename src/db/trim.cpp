// trim: white space off both ends, into ten result buffers used in turn.
#include <cstring>

#include "db/db_session.h"

namespace {

// Hands out trimmed copies from a ring of static buffers, so a result holds only until the tenth
// call after it, or sooner once trim_reset has restarted the ring.
constexpr int kTrimBuffers = 10;
constexpr size_t kTrimSize = 16501;

char trim_buffers[kTrimBuffers][kTrimSize];
int trim_next = 0;

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

void trim_reset() { trim_next = 0; }

const char* trim(const char* text) {
    char* out = trim_buffers[trim_next];
    trim_next = (trim_next + 1) % kTrimBuffers;
    // Text beyond 16500 characters is cut before the trimming, which leaves room for the NUL.
    size_t len = strnlen(text, kTrimSize - 1);
    size_t start = 0;
    while (start < len && is_white(text[start])) ++start;
    while (len > start && is_white(text[len - 1])) --len;
    memcpy(out, text + start, len - start);
    out[len - start] = '\0';
    return out;
}
