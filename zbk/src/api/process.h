// The process's one connection, shared by the embedded-SQL operations. Destroyed at process
// end, which rolls back work still open.
#pragma once

#include <memory>

#include "session/session.h"

namespace zbk {

struct ProcessState {
    std::unique_ptr<Session> session;
};

ProcessState& process();

}  // namespace zbk
