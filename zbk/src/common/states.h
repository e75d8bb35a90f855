// The runtime's outcomes: the SQLSTATE table with SQLCODEs and message texts, and `Outcome`,
// the result every runtime operation returns before it is copied into an sqlca.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zbk {

// SQLCODE of a state: from the table, else by class ("01" 0, "02" +100, others -901).
int sqlcode_of(std::string_view sqlstate);

struct Outcome {
    std::string sqlstate = "00000";
    int sqlcode = 0;
    std::vector<std::string> tokens;  // SQLERRMC tokens
    std::string message;              // readable text for tools
    int64_t rows = 0;                 // SQLERRD(3)
    bool cut = false;                 // SQLWARN1: a string was cut on fetch
    bool count_mismatch = false;      // SQLWARN3: host values and columns differ in number
    std::string errp;                 // SQLERRP; empty means "ZBK"

    // Success, warning or no row: classes 00, 01 and 02.
    bool ok() const;
    bool no_row() const { return sqlstate == "02000"; }
};

// A failure of `state` with its table SQLCODE and message built from the tokens.
Outcome failure(std::string_view state, std::vector<std::string> tokens = {},
                std::string message = {});
Outcome no_row();

}  // namespace zbk
