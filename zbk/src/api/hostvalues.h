// Host values of the embedded-SQL interface: input values taken from the caller's descriptions,
// and a fetched row written into the caller's output values.
#pragma once

#include <vector>

#include "common/engine.h"
#include "common/states.h"
#include "session/session.h"
#include "zbk/zbkapp.h"

namespace zbk {

// Reads `n` input values (07006 for a kind the runtime does not know).
Outcome read_inputs(const zbk_value* in, int n, std::vector<InValue>& out);

// Writes the current row into `n` output values. NULL without an indicator (22002) and numbers
// out of range (22003) fail before anything is written; strings cut to fit give 01004.
Outcome write_row(const engine::Statement& row, const zbk_value* out, int n);

}  // namespace zbk
