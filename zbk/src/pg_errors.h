// Mapping of PostgreSQL's SQLSTATEs and error fields to the runtime's SQLSTATEs and tokens.
#pragma once

#include "engine.h"

struct pg_result;

namespace zbk::engine {

// The mapped error of a failed result; a null result (the connection is gone) is 58004 with
// `fallback_message`.
Error map_pg_error(const pg_result* res, const std::string& fallback_message);

}  // namespace zbk::engine
