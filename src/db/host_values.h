// Host values: how a field of a row or a statement's marker is described to the runtime (its
// kind, room and optional null indicator), and the length-prefixed forms in which the runtime
// fetches long texts and bit data.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zbk/zbkapp.h>

#include "base/fixed_text.h"
#include "base/owned_text.h"

// A VARCHAR(N) value as the runtime fetches it: its 16-bit length, then the characters, kept
// NUL-terminated.
template <size_t N>
struct varchar_field {
    int16_t len = 0;
    char text[N + 1] = {};

    // Ends the text after its length, as the runtime leaves it unterminated.
    void terminate() {
        if (len < 0) len = 0;
        if (len > static_cast<int16_t>(N)) len = static_cast<int16_t>(N);
        text[len] = '\0';
    }
};

// A CHAR(10) FOR BIT DATA value: its length and at most 10 bytes.
struct bit10_field {
    int16_t len = 0;
    unsigned char data[10] = {};
};

// A CHAR value in a fixed_text field.
template <size_t N>
inline zbk_value char_value(fixed_text<N>& t, int16_t* ind = nullptr) {
    static_assert(N + 1 <= 32767, "the room of a value fits its 16-bit size");
    return {ZBK_CHAR, static_cast<int16_t>(sizeof t.s), t.s, ind};
}

// A CHAR value in a plain character array, such as a constant of an insert.
template <size_t N>
inline zbk_value char_value(char (&text)[N], int16_t* ind = nullptr) {
    static_assert(N <= 32767, "the room of a value fits its 16-bit size");
    return {ZBK_CHAR, static_cast<int16_t>(N), text, ind};
}

inline zbk_value small_value(int16_t& v, int16_t* ind = nullptr) {
    return {ZBK_SMALLINT, sizeof v, &v, ind};
}

inline zbk_value int_value(int32_t& v, int16_t* ind = nullptr) {
    return {ZBK_INTEGER, sizeof v, &v, ind};
}

// A CHAR(10) FOR BIT DATA value.
inline zbk_value bits_value(bit10_field& v, int16_t* ind = nullptr) {
    return {ZBK_LBYTES, sizeof v.data, &v, ind};
}

// A long VARCHAR(N) value fetched into a varchar_field.
template <size_t N>
inline zbk_value text_value(varchar_field<N>& v, int16_t* ind = nullptr) {
    static_assert(N <= 32767, "the room of a value fits its 16-bit size");
    return {ZBK_LTEXT, static_cast<int16_t>(N), &v, ind};
}

// A long VARCHAR(N) value bound in place from an owned_text, which the runtime only reads.
template <size_t N>
inline zbk_value text_value(const owned_text<N>& v, int16_t* ind) {
    return {ZBK_LTEXT, static_cast<int16_t>(N), v.bound(), ind};
}
