// The process-wide connection state.
#include "process.h"

namespace zbk {

ProcessState& process() {
    static ProcessState state;
    return state;
}

}  // namespace zbk
