// owned_text<N>: a long VARCHAR(N) value held at its own length rather than at N. The value lives
// in one heap block in the length-prefixed form the runtime binds (a 16-bit length, the bytes,
// a NUL), so it is bound in place; an empty value holds no block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

template <size_t N>
class owned_text {
    static_assert(N <= 32767, "a VARCHAR length fits its 16-bit length");

public:
    owned_text() = default;
    ~owned_text() { std::free(block_); }
    owned_text(const owned_text&) = delete;
    owned_text& operator=(const owned_text&) = delete;

    int16_t len() const {
        int16_t n = 0;
        if (block_) std::memcpy(&n, block_, sizeof n);
        return n;
    }
    const char* c_str() const { return block_ ? block_ + kPrefix : ""; }

    // Replaces the value by at most N bytes of src. Returns 0, or 4 when the storage for it
    // cannot be had (the value is then empty).
    int set(const char* src, size_t n) {
        clear();
        if (n > N) n = N;
        if (n == 0) return 0;
        block_ = static_cast<char*>(std::malloc(kPrefix + n + 1));
        if (block_ == nullptr) return 4;
        int16_t n16 = static_cast<int16_t>(n);
        std::memcpy(block_, &n16, sizeof n16);
        std::memcpy(block_ + kPrefix, src, n);
        block_[kPrefix + n] = '\0';
        return 0;
    }
    void clear() {
        std::free(block_);
        block_ = nullptr;
    }

    // The value in the length-prefixed form, for a ZBK_LTEXT input; the runtime only reads it.
    void* bound() const { return block_ ? block_ : empty_; }

private:
    static constexpr size_t kPrefix = sizeof(int16_t);
    char* block_ = nullptr;  // the 16-bit length, the bytes, a NUL
    static inline char empty_[kPrefix + 1] = {};
};
