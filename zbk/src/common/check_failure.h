// The error of a failed CHECK constraint, the same for every engine: the runtime's named value
// checks (zbk_len_, zbk_range_, zbk_ts_ and the column) by their name, any other check 23513.
#pragma once

#include <string>

#include "common/engine.h"

namespace zbk::engine {

Error check_failure(const std::string& constraint_name, const std::string& message);

}  // namespace zbk::engine
