// Name rules of the runtime: server names and user ids, and the platform table (name, product
// prefix, catalog schema).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/states.h"

namespace zbk {

// A server name or user id: 1 to 8 characters, a letter first, then letters, digits, _ # @ $.
// Returns the upper-case name, or the failure (42622 too long, 42602 invalid) naming it.
std::optional<std::string> check_short_name(std::string_view name, Outcome* why = nullptr);

std::string upper(std::string_view s);

struct Platform {
    const char* name;    // "host", "midrange", "workstation"
    const char* prefix;  // product-ID prefix of its signature
};

const Platform* platform_by_name(std::string_view name);
const Platform* platform_by_signature(std::string_view signature);
// The names of all platforms joined by '|', for usage texts.
std::string platform_names();

}  // namespace zbk
