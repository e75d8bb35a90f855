// PBKDF2-HMAC-SHA256 password verifiers over libcrypto's SHA-256, and the remembered checks.
#include "sqlite/sqlite_password.h"

// The one-block hash functions of libcrypto are marked deprecated in favour of its generic
// digests, whose contexts cannot be copied without an allocation.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace zbk {

namespace {

// Turns a password into a salted, self-describing verifier string and later tests passwords
// against it. make_verifier draws a random salt, runs derive and writes the settings, salt and key
// as text; full_check parses that text and runs derive again with the values found there.
// check_password stands in front of full_check, which is slow by design, with a process-wide list
// of passed checks guarded by one mutex. Once a check has passed, later ones for the same place,
// user and verifier compare a single cheap digest instead of deriving the key.
constexpr int kIterations = 100000;
constexpr size_t kSaltBytes = 16;
constexpr size_t kKeyBytes = 32;

std::string to_hex(const unsigned char* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// Accepts both cases of digit. On false, `out` may hold the bytes decoded before the bad digit, so
// callers must not use it then.
bool from_hex(std::string_view hex, std::vector<unsigned char>& out) {
    if (hex.size() % 2) return false;
    out.clear();
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = val(hex[i]), lo = val(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        // "3f" gives 3 * 16 + 15 = 63.
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}

// PBKDF2-HMAC-SHA256 (RFC 8018) with the HMAC's inner and outer key blocks hashed once: each
// iteration continues from copies of those two hash states, so that it costs two compressions
// and no allocation (libcrypto's own PKCS5_PBKDF2_HMAC copies whole HMAC contexts there and
// takes about three times as long). The result is the same bytes.
bool derive(std::string_view password, const unsigned char* salt, size_t salt_len, int iterations,
            unsigned char* key, size_t key_len) {
    constexpr size_t kBlock = SHA256_CBLOCK;
    constexpr size_t kOut = SHA256_DIGEST_LENGTH;
    if (iterations < 1 || key_len == 0) return false;
    unsigned char k[kBlock] = {};
    // HMAC's key fills one 64-byte block: a longer password is replaced by its 32-byte hash, one
    // of up to 64 bytes is copied as it is, and the zeros set above pad the rest.
    if (password.size() > kBlock)
        SHA256(reinterpret_cast<const unsigned char*>(password.data()), password.size(), k);
    else
        std::memcpy(k, password.data(), password.size());
    unsigned char pad[kBlock];
    SHA256_CTX inner, outer, c;
    for (size_t i = 0; i < kBlock; ++i) pad[i] = static_cast<unsigned char>(k[i] ^ 0x36);
    SHA256_Init(&inner);
    SHA256_Update(&inner, pad, kBlock);
    for (size_t i = 0; i < kBlock; ++i) pad[i] = static_cast<unsigned char>(k[i] ^ 0x5c);
    SHA256_Init(&outer);
    SHA256_Update(&outer, pad, kBlock);
    unsigned char u[kOut], t[kOut];
    // Each pass yields up to 32 bytes of key, and the block number, from 1 and big-endian, is
    // hashed after the salt to make the passes differ. A 40-byte key takes two passes, of 32 and 8
    // bytes.
    for (uint32_t block = 1; key_len > 0; ++block) {
        const unsigned char be[4] = {static_cast<unsigned char>(block >> 24),
                                     static_cast<unsigned char>(block >> 16),
                                     static_cast<unsigned char>(block >> 8),
                                     static_cast<unsigned char>(block)};
        c = inner;
        SHA256_Update(&c, salt, salt_len);
        SHA256_Update(&c, be, sizeof be);
        SHA256_Final(u, &c);
        c = outer;
        SHA256_Update(&c, u, kOut);
        SHA256_Final(u, &c);
        std::memcpy(t, u, kOut);
        // The first round was done above with the salt, so this starts at 1; `t` gathers the XOR
        // of every round's `u`.
        for (int n = 1; n < iterations; ++n) {
            c = inner;
            SHA256_Update(&c, u, kOut);
            SHA256_Final(u, &c);
            c = outer;
            SHA256_Update(&c, u, kOut);
            SHA256_Final(u, &c);
            for (size_t i = 0; i < kOut; ++i) t[i] ^= u[i];
        }
        size_t n = key_len < kOut ? key_len : kOut;
        std::memcpy(key, t, n);
        key += n;
        key_len -= n;
    }
    OPENSSL_cleanse(k, sizeof k);
    OPENSSL_cleanse(pad, sizeof pad);
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(&c, sizeof c);
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(t, sizeof t);
    return true;
}

// A cheap digest binding a password to a verifier, for the remembered checks.
std::vector<unsigned char> quick_digest(const std::string& verifier, std::string_view password) {
    std::vector<unsigned char> out(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    EVP_DigestUpdate(ctx, verifier.data(), verifier.size());
    // The zero byte marks where the verifier ends, so that moving characters from one string to
    // the other changes the digest.
    EVP_DigestUpdate(ctx, "\0", 1);
    EVP_DigestUpdate(ctx, password.data(), password.size());
    EVP_DigestFinal_ex(ctx, out.data(), &len);
    EVP_MD_CTX_free(ctx);
    out.resize(len);
    return out;
}

// One passed check. The verifier is part of the lookup, so a user whose verifier has changed no
// longer matches the old entry and goes through full_check.
struct Remembered {
    std::string where;
    std::string user;
    std::string verifier;
    std::vector<unsigned char> digest;
};

std::mutex remembered_mutex;
// Callers hold remembered_mutex for as long as they use the reference.
std::vector<Remembered>& remembered() {
    static std::vector<Remembered> list;
    return list;
}

bool full_check(const std::string& verifier, std::string_view password) {
    // pbkdf2-sha256$<iterations>$<salt>$<key>
    std::vector<std::string_view> parts;
    std::string_view v(verifier);
    for (size_t start = 0;;) {
        size_t d = v.find('$', start);
        // With no further '$' the count is npos, which takes the rest of the string as the last
        // part.
        parts.push_back(v.substr(start, d == std::string_view::npos ? d : d - start));
        if (d == std::string_view::npos) break;
        start = d + 1;
    }
    if (parts.size() != 4 || parts[0] != "pbkdf2-sha256") return false;
    // The count comes from the verifier, not from kIterations, so changing that constant leaves
    // existing verifiers checkable. Text that is no number gives 0 and is refused below.
    int iterations = std::atoi(std::string(parts[1]).c_str());
    std::vector<unsigned char> salt, key;
    if (iterations < 1 || !from_hex(parts[2], salt) || !from_hex(parts[3], key) || key.empty())
        return false;
    // The stored key's length decides how many bytes are derived.
    std::vector<unsigned char> got(key.size());
    if (!derive(password, salt.data(), salt.size(), iterations, got.data(), got.size()))
        return false;
    return CRYPTO_memcmp(got.data(), key.data(), key.size()) == 0;
}

}  // namespace

// Returns an empty string when the random bytes or the derivation fail, which callers must tell
// from a verifier.
std::string make_verifier(std::string_view password) {
    unsigned char salt[kSaltBytes];
    unsigned char key[kKeyBytes];
    if (RAND_bytes(salt, sizeof salt) != 1) return "";
    if (!derive(password, salt, sizeof salt, kIterations, key, sizeof key)) return "";
    std::string v = "pbkdf2-sha256$" + std::to_string(kIterations) + "$" +
                    to_hex(salt, sizeof salt) + "$" + to_hex(key, sizeof key);
    OPENSSL_cleanse(key, sizeof key);
    return v;
}

bool check_password(const std::string& where, const std::string& user, const std::string& verifier,
                    std::string_view password) {
    std::vector<unsigned char> digest = quick_digest(verifier, password);
    {
        // The lock covers only the lookup; full_check runs without it, so one slow derivation does
        // not hold up other threads.
        std::lock_guard<std::mutex> lock(remembered_mutex);
        // A matching entry decides both ways: a differing digest is refused here without
        // full_check.
        for (const auto& r : remembered())
            if (r.where == where && r.user == user && r.verifier == verifier)
                return r.digest.size() == digest.size() &&
                       CRYPTO_memcmp(r.digest.data(), digest.data(), digest.size()) == 0;
    }
    if (!full_check(verifier, password)) return false;
    // Only passed checks get here. Two threads may both add the same one; the lookup stops at the
    // first.
    std::lock_guard<std::mutex> lock(remembered_mutex);
    remembered().push_back(Remembered{where, user, verifier, std::move(digest)});
    return true;
}

}  // namespace zbk
