// Password verifiers: the runtime's own PBKDF2-HMAC-SHA256 gives the same keys as libcrypto's
// PKCS5_PBKDF2_HMAC, so verifiers made by either are checked alike, and a wrong password fails.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "sqlite/sqlite_password.h"

namespace {

std::string hex(const std::vector<unsigned char>& b) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : b) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A verifier computed by libcrypto alone.
std::string libcrypto_verifier(const std::string& password, const std::vector<unsigned char>& salt,
                               int iterations, size_t key_len) {
    std::vector<unsigned char> key(key_len);
    EXPECT_EQ(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                                static_cast<int>(salt.size()), iterations, EVP_sha256(),
                                static_cast<int>(key_len), key.data()),
              1);
    return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + hex(salt) + "$" + hex(key);
}

struct Case {
    std::string password;  // around the 64 bytes of a hash block, where HMAC hashes the key first
    size_t salt_len;
    int iterations;
    size_t key_len;  // beyond 32 bytes the key takes a second block of the derivation
};

TEST(Password, VerifiersOfLibcryptoAreCheckedAndWrongPasswordsFail) {
    const Case cases[] = {
        {"a", 16, 1, 32},
        {"Sup3r-Secret-Pw", 16, 2, 32},
        {std::string(64, 'k'), 16, 100, 32},
        {std::string(65, 'k'), 16, 100, 32},
        {std::string(200, 'p'), 1, 3, 20},
        {"two blocks", 8, 7, 64},
        {"and a bit", 16, 5, 40},
        {"the stored form", 16, 100000, 32},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::vector<unsigned char> salt(c.salt_len);
        for (size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<unsigned char>(i * 37 + n);
        std::string v = libcrypto_verifier(c.password, salt, c.iterations, c.key_len);
        std::string where = "case" + std::to_string(n++);
        SCOPED_TRACE(v);
        EXPECT_FALSE(zbk::check_password(where, "U", v, c.password + "x"));
        EXPECT_TRUE(zbk::check_password(where, "U", v, c.password));
        // The remembered check still refuses another password.
        EXPECT_FALSE(zbk::check_password(where, "U", v, c.password.substr(1)));
    }
}

TEST(Password, NewVerifiersMatchLibcrypto) {
    const std::string pw = "Sup3r-Secret-Pw";
    std::string v = zbk::make_verifier(pw);
    // pbkdf2-sha256$<iterations>$<salt>$<key>
    size_t a = v.find('$'), b = v.find('$', a + 1), c = v.find('$', b + 1);
    ASSERT_NE(c, std::string::npos) << v;
    EXPECT_EQ(v.substr(0, a), "pbkdf2-sha256");
    int iterations = std::stoi(v.substr(a + 1, b - a - 1));
    EXPECT_EQ(iterations, 100000);
    std::string salt_hex = v.substr(b + 1, c - b - 1);
    std::vector<unsigned char> salt;
    for (size_t i = 0; i + 1 < salt_hex.size(); i += 2)
        salt.push_back(static_cast<unsigned char>(std::stoi(salt_hex.substr(i, 2), nullptr, 16)));
    EXPECT_EQ(salt.size(), 16u);
    EXPECT_EQ(libcrypto_verifier(pw, salt, iterations, 32), v);
}

}  // namespace
