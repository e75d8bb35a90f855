// Special register values: the statement clock and the text forms of CURRENT TIMESTAMP, DATE
// and TIME in local time.
#pragma once

#include <cstdint>
#include <string>

namespace zbk {

// Microseconds since the epoch, now.
int64_t clock_now_us();
// "YYYY-MM-DD-HH.MM.SS.ffffff", "YYYY-MM-DD", "HH.MM.SS" of a clock value in local time.
std::string timestamp_text(int64_t us);
std::string date_text(int64_t us);
std::string time_text(int64_t us);

}  // namespace zbk
