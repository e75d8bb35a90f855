// Mapping of PostgreSQL's SQLSTATEs and error fields to the runtime's SQLSTATEs and tokens.
#pragma once

#include <string>
#include <string_view>

#include "common/engine.h"

struct pg_result;

namespace zbk::engine {

// The mapped error of a failed result; a null result is 58004 with `fallback_message`. A state
// the table does not map is 58004 with "PostgreSQL <state>: <message>", the state at the front
// where SQLERRMC's 70 bytes keep it.
Error map_pg_error(const pg_result* res, const std::string& fallback_message);

// What a result or libpq says about a failure, on one line: "PostgreSQL <state>: <message>"
// when the server gave a state, else the result's or libpq's (`fallback`) text.
std::string pg_reason(const pg_result* res, const std::string& fallback);

// True when the result is an error that ended the server's session (severity FATAL or PANIC).
bool pg_fatal(const pg_result* res);

// libpq's text of an error (the connection's verbose form) on one line, without its LOCATION
// lines, a server's error in it ("FATAL:  57P01: ...") as "PostgreSQL 57P01: ..."; that state
// in `*state` when asked (empty when libpq failed on its own).
std::string libpq_text(const char* text, std::string* state = nullptr);

// A text on one line: each run of line breaks and tabs becomes one blank; blanks at the end go.
std::string one_line(std::string_view text);

}  // namespace zbk::engine
