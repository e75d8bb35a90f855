// The process-wide connection state.
#include "api/process.h"

#include "common/stats.h"

namespace zbk {

ProcessState& process() {
    // The counts are made first so that they outlive the connection, whose end at process exit
    // may still count a durable point.
    stats::syncs();
    static ProcessState state;
    return state;
}

}  // namespace zbk
