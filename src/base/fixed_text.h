// fixed_text<N>: the one text type for CHAR(n) fields. It holds at most N characters, is always
// NUL-terminated, and cuts whatever does not fit. text_append is the bounded append that every
// statement and message builder uses.
#pragma once

#include <cstddef>
#include <cstring>

// Appends at most n bytes of s to the NUL-terminated text in buf (buf_size bytes in all),
// cutting at the buffer's end. Returns false when something had to be cut.
inline bool text_append(char* buf, size_t buf_size, const char* s, size_t n) {
    size_t len = strnlen(buf, buf_size - 1);
    size_t room = buf_size - 1 - len;
    size_t take = n < room ? n : room;
    memcpy(buf + len, s, take);
    buf[len + take] = '\0';
    return take == n;
}

inline bool text_append(char* buf, size_t buf_size, const char* s) {
    return text_append(buf, buf_size, s, strlen(s));
}

template <size_t N>
struct fixed_text {
    char s[N + 1] = {};

    static constexpr size_t width = N;

    const char* c_str() const { return s; }
    size_t size() const { return strnlen(s, N); }
    bool empty() const { return s[0] == '\0'; }
    void clear() { s[0] = '\0'; }

    // Replaces the text by (at most N bytes of) s; returns false when it was cut.
    bool set(const char* src, size_t n) {
        s[0] = '\0';
        return text_append(s, sizeof s, src, n);
    }
    bool set(const char* src) { return set(src, strlen(src)); }
    template <size_t M>
    bool set(const fixed_text<M>& o) {
        return set(o.s, o.size());
    }

    bool append(const char* src, size_t n) { return text_append(s, sizeof s, src, n); }
    bool append(const char* src) { return append(src, strlen(src)); }
    template <size_t M>
    bool append(const fixed_text<M>& o) {
        return append(o.s, o.size());
    }

    // Ends the text after its first n characters.
    void cut(size_t n) {
        if (n < N) s[n] = '\0';
    }

    bool operator==(const char* o) const { return strcmp(s, o) == 0; }
    template <size_t M>
    bool operator==(const fixed_text<M>& o) const {
        return strcmp(s, o.s) == 0;
    }
};
