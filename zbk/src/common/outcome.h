// Engine results in the runtime's terms: an engine error as an outcome, and one statement run on
// a connection of either engine to its outcome.
#pragma once

#include <initializer_list>
#include <string>

#include "common/engine.h"
#include "common/states.h"

namespace zbk {

// An engine error as an outcome.
Outcome from_engine(const engine::Error& e);

// Runs one statement with text parameters; `row` receives the first column of the first row
// and `found` whether there was one.
Outcome run_statement(engine::Connection& conn, const std::string& sql,
                      std::initializer_list<std::string> params, std::string* row = nullptr,
                      bool* found = nullptr);

}  // namespace zbk
