// The SQLSTATE table: each state's SQLCODE and the message text shown for it.
#include "common/states.h"

namespace zbk {

namespace {

// Turns a SQLSTATE into a complete Outcome with code, tokens and message. failure() looks the
// state up in one constant table, takes the code from it and, when the caller gives no message,
// fills the row's text with the tokens. sqlcode_of() and failure() both have a fallback for states
// without a row, so an engine may report one the table does not list.
struct StateRow {
    const char* state;
    int code;
    const char* text;  // {0}, {1}: SQLERRMC tokens
};

// The search takes the first match, so each state needs a single row, while the order of rows is
// free. The numbers in braces are positions in the caller's token list: 07001 expects the count of
// input values first and the count of markers second.
constexpr StateRow kStates[] = {
    {"00000", 0, "The statement completed successfully."},
    {"01004", 0, "A string value was cut to fit its host value."},
    {"02000", 100, "No row was found."},
    {"07001", -313, "The statement has {1} parameter markers but {0} input values were given."},
    {"07003", -518, "The statement in slot {0} cannot be run this way: {1}."},
    {"07006", -301, "Host value {0} has a type the runtime does not know."},
    {"08001", -1013, "Server {0} is not known."},
    {"08002", -842, "A connection exists already."},
    {"08003", -1024, "There is no connection to a server."},
    {"08006", -30080,
     "The connection to the server has ended ({0}); what it had not committed is rolled back."},
    {"08007", -30081,
     "Transaction resolution unknown: the connection ended before the server confirmed the "
     "COMMIT ({0}); the work may or may not have been committed."},
    {"0A001", -752, "CONNECT TO is not allowed while the unit of work is open."},
    {"22001", -433, "A value is too long for column {0}."},
    {"22002", -305, "NULL was fetched into host value {0}, which has no indicator."},
    {"22003", -406, "A number is out of range for {0}."},
    {"22007", -180, "A timestamp value for {0} is malformed."},
    {"22023", -171, "The value \"{0}\" is not valid."},
    {"23502", -407, "NULL cannot go into the NOT NULL column {0}."},
    {"23505", -803, "The row would duplicate a unique key ({0})."},
    {"23513", -545, "The row violates check constraint {0}."},
    {"24501", -501, "The cursor of slot {0} is not open."},
    {"24502", -502, "The cursor of slot {0} is already open."},
    {"26501", -514, "Statement slot {0} holds no prepared statement."},
    {"40001", -911, "The unit of work was rolled back."},
    {"42601", -104, "The statement is not accepted near \"{0}\"."},
    {"42602", -113, "\"{0}\" is not a valid name."},
    {"42622", -107, "The name \"{0}\" is too long."},
    {"42702", -203, "The column name \"{0}\" is ambiguous."},
    {"42703", -206, "\"{0}\" is not a column of the tables named."},
    {"42704", -204, "\"{0}\" is an undefined name."},
    {"42710", -601, "\"{0}\" exists already."},
    {"42711", -612, "The column \"{0}\" exists already."},
    {"42809", -159, "\"{0}\" is not of the object type the statement names."},
    {"42806", -303, "The value of column {0} does not fit the type of its host value."},
    {"53200", -904, "The server's lock table is exhausted (max_locks_per_transaction)."},
    {"57014", -952, "The statement was cancelled: the program was interrupted."},
    {"57033", -913, "The server is busy: a lock wait ran out."},
    {"58004", -901, "Engine fault: {0}"},
};

const StateRow* find_state(std::string_view state) {
    for (const auto& r : kStates)
        if (state == r.state) return &r;
    return nullptr;
}

// Copies the text and puts a token in place of each `{digit}`; `Server {0} is not known.` with the
// token TEST becomes `Server TEST is not known.` Inserted tokens are not scanned again, so braces
// inside them stay as they are.
std::string fill(const char* text, const std::vector<std::string>& tokens) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        // The tests run left to right and stop at the terminating zero, so a '{' at the end of the
        // text is not read past.
        if (p[0] == '{' && p[1] >= '0' && p[1] <= '9' && p[2] == '}') {
            size_t i = static_cast<size_t>(p[1] - '0');
            // A placeholder without a token leaves nothing in the message.
            if (i < tokens.size()) out += tokens[i];
            // Skips the digit and the closing brace at most; the loop's own step takes the third
            // character.
            p += 2;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace

int sqlcode_of(std::string_view sqlstate) {
    if (const StateRow* r = find_state(sqlstate)) return r->code;
    // For a state without a row the first two characters, its class, decide: 01999 gives 0, 02001
    // gives 100, anything outside these classes -901, the code of an engine fault.
    if (sqlstate.substr(0, 2) == "00" || sqlstate.substr(0, 2) == "01") return 0;
    if (sqlstate.substr(0, 2) == "02") return 100;
    return -901;
}

// Warnings and "no row" count as success, so a caller that must tell them apart has to look at the
// state or the code.
bool Outcome::ok() const {
    std::string_view c = std::string_view(sqlstate).substr(0, 2);
    return c == "00" || c == "01" || c == "02";
}

Outcome failure(std::string_view state, std::vector<std::string> tokens, std::string message) {
    Outcome o;
    o.sqlstate = std::string(state);
    o.sqlcode = sqlcode_of(state);
    if (message.empty()) {
        const StateRow* r = find_state(state);
        // Must come before the tokens are moved into the outcome below, or the placeholders would
        // find an empty list.
        message = r ? fill(r->text, tokens) : "SQLSTATE " + o.sqlstate;
    }
    o.tokens = std::move(tokens);
    o.message = std::move(message);
    return o;
}

// Built by failure(), yet ok() is true for it: state 02000 with code 100.
Outcome no_row() {
    Outcome o = failure("02000");
    return o;
}

}  // namespace zbk
