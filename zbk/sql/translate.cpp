// translate(): tokenizes and parses one statement; refusals become 42601 / -104.
#include "translate.h"

#include "parser.h"
#include "token.h"

namespace zbk::sql {
namespace {

// Runs one statement through the tokenizer and the parser, and turns an error from either into a
// Translation with the same state and code.
constexpr const char* kSyntaxState = "42601";
constexpr int kSyntaxCode = -104;

Translation refusal(std::string token, std::string message) {
    Translation r;
    r.ok = false;
    r.sqlstate = kSyntaxState;
    r.sqlcode = kSyntaxCode;
    r.token = std::move(token);
    r.message = std::move(message);
    return r;
}

}  // namespace

Translation translate(std::string_view text, const Context& ctx) {
    std::vector<Token> tokens;
    LexError lex;
    if (!tokenize(text, tokens, lex)) return refusal(lex.token, lex.message);
    // The End token is there after each successful tokenize, so a single token means the text held
    // only blanks and comments.
    if (tokens.size() == 1)
        return refusal(tokens[0].text,
                       "The statement text is empty: " + tokens[0].text + " was found.");
    Translation out;
    try {
        Parser parser(tokens, ctx, out);
        parser.statement();
    } catch (const SyntaxError& e) {
        // A new result is returned, so nothing the parser had put into out before the error
        // reaches the caller.
        return refusal(e.token, e.message);
    }
    out.ok = true;
    out.sqlstate = "00000";
    return out;
}

}  // namespace zbk::sql
