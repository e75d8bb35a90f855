// split_script(): cuts a script into statements at ';' outside literals and delimited names.
#include <string>

#include "translate.h"

namespace zbk::sql {
namespace {

bool only_blanks(const std::string& s) {
    return s.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

std::string trimmed(const std::string& s) {
    const char* blanks = " \t\r\n\f\v";
    size_t b = s.find_first_not_of(blanks);
    size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

}  // namespace

std::vector<std::string> split_script(std::string_view script) {
    std::vector<std::string> out;
    std::string cur;
    char quote = 0;  // ' or " while inside a literal or delimited name
    for (size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        if (quote != 0) {
            cur += c;
            if (c == quote) quote = 0;  // a doubled quote closes and reopens: same effect
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            cur += c;
        } else if (c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
            while (i < script.size() && script[i] != '\n') ++i;
            cur += '\n';
        } else if (c == ';') {
            if (!only_blanks(cur)) out.push_back(trimmed(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!only_blanks(cur)) out.push_back(trimmed(cur));
    return out;
}

}  // namespace zbk::sql
