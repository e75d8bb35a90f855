// The identifier splicer: ordinary names as they stand, every other name delimited.
#include "db/sql_ident.h"

#include <cstring>

namespace {

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the complete delimited identifier at the start of s[0..len), or 0 when s does not
// start with one.
size_t delimited_length(const char* s, size_t len) {
    if (len == 0 || s[0] != '"') return 0;
    for (size_t i = 1; i < len; ++i) {
        if (s[i] != '"') continue;
        if (i + 1 < len && s[i + 1] == '"') {
            ++i;
            continue;
        }
        return i + 1;
    }
    return 0;
}

// Where the owner part of a qualified text ends: the first '.' outside a delimited part, or
// the end of the text.
size_t owner_end(const char* s, size_t len) {
    size_t d = delimited_length(s, len);
    if (d > 0 && (d == len || s[d] == '.')) return d;
    const void* dot = memchr(s, '.', len);
    return dot == nullptr ? len : static_cast<size_t>(static_cast<const char*>(dot) - s);
}

bool append_part(char* buf, size_t buf_size, const char* s, size_t len) {
    if (len > 0 && delimited_length(s, len) == len) return text_append(buf, buf_size, s, len);
    return append_ident(buf, buf_size, s, len);
}

template <size_t N>
void undelimit(const char* s, size_t len, fixed_text<N>& out) {
    out.clear();
    if (len == 0 || delimited_length(s, len) != len) {
        out.set(s, len);
        return;
    }
    for (size_t i = 1; i + 1 < len; ++i) {
        out.append(s + i, 1);
        if (s[i] == '"') ++i;  // the second quote of a doubled pair
    }
}

}  // namespace

bool is_ordinary_ident(const char* name, size_t len) {
    if (len == 0 || !is_upper(name[0])) return false;
    for (size_t i = 1; i < len; ++i)
        if (!is_upper(name[i]) && !is_digit(name[i]) && name[i] != '_') return false;
    return true;
}

bool append_quoted_ident(char* buf, size_t buf_size, const char* name, size_t len) {
    // All or nothing: a delimited name that does not fit is not appended at all, so a cut can
    // never end a delimited part early.
    size_t need = len + 2;
    for (size_t i = 0; i < len; ++i)
        if (name[i] == '"') ++need;
    size_t used = strnlen(buf, buf_size - 1);
    if (need > buf_size - 1 - used) return false;
    char* out = buf + used;
    *out++ = '"';
    for (size_t i = 0; i < len; ++i) {
        *out++ = name[i];
        if (name[i] == '"') *out++ = '"';
    }
    *out++ = '"';
    *out = '\0';
    return true;
}

bool append_ident(char* buf, size_t buf_size, const char* name, size_t len) {
    if (is_ordinary_ident(name, len)) return text_append(buf, buf_size, name, len);
    return append_quoted_ident(buf, buf_size, name, len);
}

bool append_owner_table(char* buf, size_t buf_size, const char* owner, const char* table) {
    return append_ident(buf, buf_size, owner, strlen(owner)) &&
           text_append(buf, buf_size, ".", 1) && append_ident(buf, buf_size, table, strlen(table));
}

bool append_quoted_owner_table(char* buf, size_t buf_size, const char* owner, const char* table) {
    return append_quoted_ident(buf, buf_size, owner, strlen(owner)) &&
           text_append(buf, buf_size, ".", 1) &&
           append_quoted_ident(buf, buf_size, table, strlen(table));
}

bool append_object_name(char* buf, size_t buf_size, const char* qualified) {
    size_t len = strlen(qualified);
    size_t end = owner_end(qualified, len);
    if (!append_part(buf, buf_size, qualified, end)) return false;
    if (end == len) return true;
    return text_append(buf, buf_size, ".", 1) &&
           append_part(buf, buf_size, qualified + end + 1, len - end - 1);
}

void split_object_name(const char* qualified, fixed_text<18>& owner, fixed_text<18>& name) {
    size_t len = strlen(qualified);
    size_t end = owner_end(qualified, len);
    undelimit(qualified, end, owner);
    if (end == len)
        name.clear();
    else
        undelimit(qualified + end + 1, len - end - 1, name);
}
