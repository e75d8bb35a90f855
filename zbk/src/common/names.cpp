// Server and user-id name rules and the platform table.
#include "common/names.h"

#include <cctype>

namespace zbk {

namespace {

// Checks and upper-cases short names, and looks platforms up in one constant table by name or by
// the start of a signature. The lookups return pointers into that table, which stay valid for the
// whole run, or null when nothing matches.
constexpr Platform kPlatforms[] = {
    {"host", "HVQ"},
    {"midrange", "MWT"},
    {"workstation", "LPZ"},
};

bool name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '#' || c == '@' ||
           c == '$';
}

}  // namespace

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::string> check_short_name(std::string_view name, Outcome* why) {
    std::string shown(name.substr(0, 40));
    // Length comes first, so a name both too long and malformed gives 42622.
    if (name.size() > 8) {
        if (why) *why = failure("42622", {shown});
        return std::nullopt;
    }
    // The test for empty guards name[0] and makes an empty name a 42602.
    bool ok = !name.empty() && std::isalpha(static_cast<unsigned char>(name[0]));
    for (char c : name) ok = ok && name_char(c);
    if (!ok) {
        if (why) *why = failure("42602", {shown});
        return std::nullopt;
    }
    return upper(name);
}

const Platform* platform_by_name(std::string_view name) {
    for (const auto& p : kPlatforms)
        if (name == p.name) return &p;
    return nullptr;
}

const Platform* platform_by_signature(std::string_view signature) {
    // `LPZ05010` matches on `LPZ` and gives workstation; a signature shorter than three characters
    // matches no row.
    for (const auto& p : kPlatforms)
        if (signature.substr(0, 3) == p.prefix) return &p;
    return nullptr;
}

std::string platform_names() {
    std::string out;
    for (const auto& p : kPlatforms) {
        if (!out.empty()) out += '|';
        out += p.name;
    }
    return out;
}

}  // namespace zbk
