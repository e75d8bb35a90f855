// Tokens of the servers' SQL dialect and the tokenizer that produces them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zbk::sql {

enum class Tok {
    Word,       // ordinary identifier or keyword; `value` is folded to upper case
    Delimited,  // "..." identifier; `value` keeps its case, "" unescaped to "
    String,     // '...' literal; `value` is the text with '' unescaped to '
    Hex,        // X'..' literal; `value` holds the hexadecimal digits
    Number,     // integer or decimal literal; `value` is the literal as written
    Param,      // ?
    Op,         // operator or punctuation; `value` is the operator text
    End,        // end of the statement text
};

struct Token {
    Tok type = Tok::End;
    std::string value;
    std::string text;  // the token as written, for messages
    size_t pos = 0;    // offset in the statement text
};

// A lexical error: the offending piece of text and what is wrong with it.
struct LexError {
    std::string token;
    std::string message;
};

// Splits `text` into tokens ending with one Tok::End token. Blanks, "--" comments to the line
// end and /* */ comments separate tokens and are dropped. Returns false and fills `err` on
// a character or literal the dialect does not know.
bool tokenize(std::string_view text, std::vector<Token>& out, LexError& err);

}  // namespace zbk::sql
