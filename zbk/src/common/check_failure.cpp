// The runtime's named CHECK constraints, mapped to their states by one table for every engine.
#include "common/check_failure.h"

#include <string_view>

namespace zbk::engine {
namespace {

// Name prefix and state; the token is the column, the rest of the name.
struct CheckRule {
    std::string_view prefix;
    const char* state;
};

constexpr CheckRule kCheckRules[] = {
    {"zbk_len_", "22001"},
    {"zbk_range_", "22003"},
    {"zbk_ts_", "22007"},
};

}  // namespace

Error check_failure(const std::string& constraint_name, const std::string& message) {
    for (const auto& r : kCheckRules)
        if (std::string_view(constraint_name).substr(0, r.prefix.size()) == r.prefix)
            return Error{r.state, constraint_name.substr(r.prefix.size()), message};
    return Error{"23513", constraint_name, message};
}

}  // namespace zbk::engine
