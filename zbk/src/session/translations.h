// The translations of the process kept by their text: a statement text the process sent before,
// under the same default schema and for the same engine, is not tokenized and parsed again.
#pragma once

#include <string_view>

#include "translate.h"

namespace zbk {

// sql::translate of `text` in `ctx`, from the kept ones when the same text was translated in
// the same context before.
sql::Translation kept_translation(std::string_view text, const sql::Context& ctx);

}  // namespace zbk
