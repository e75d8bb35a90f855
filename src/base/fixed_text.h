// fixed_text<N>: the one text type for CHAR(n) fields and statement texts. It holds at most N
// characters, is always NUL-terminated, and cuts whatever does not fit; assign and append take
// the pieces of a text in one call. text_append is the bounded append that every statement and
// message builder uses.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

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
struct fixed_text;

// A piece of a text built by fixed_text::assign and append: a C string or another fixed_text.
template <typename T>
struct is_fixed_text : std::false_type {};
template <size_t M>
struct is_fixed_text<fixed_text<M>> : std::true_type {};
template <typename T>
concept text_piece = std::is_convertible_v<const T&, const char*> || is_fixed_text<T>::value;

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

    // Replaces the text by its pieces, one after the other, cut at the width as the appends of
    // each in turn would cut it; false when something had to be cut. No piece may be the text
    // itself.
    template <text_piece... Pieces>
    bool assign(const Pieces&... pieces) {
        s[0] = '\0';
        return append(pieces...);
    }
    // Appends two or more pieces in turn, as assign does.
    template <text_piece First, text_piece Second, text_piece... Rest>
    bool append(const First& first, const Second& second, const Rest&... rest) {
        bool whole = append(first);
        return append(second, rest...) && whole;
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
