// The setting every engine shares: how long a statement waits for another process's lock.
#include <cstdlib>

#include "common/engine.h"

namespace zbk::engine {

int lock_timeout_ms() {
    const char* v = std::getenv("ZBK_LOCK_TIMEOUT_MS");
    if (v && *v) {
        char* end = nullptr;
        long ms = std::strtol(v, &end, 10);
        if (end && *end == '\0' && ms >= 0 && ms <= 3600000) return static_cast<int>(ms);
    }
    return 10000;
}

}  // namespace zbk::engine
