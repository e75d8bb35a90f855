// Password verifiers: salted PBKDF2-HMAC-SHA256, compared in constant time, with a per-process
// memory of successful checks so that reconnects stay cheap. No password is ever stored.
#pragma once

#include <string>
#include <string_view>

namespace zbk {

// A new verifier for a password: "pbkdf2-sha256$<iterations>$<salt hex>$<key hex>".
std::string make_verifier(std::string_view password);

// True when `password` matches `verifier`. A match is remembered for the life of the process
// under (`where`, `user`, verifier), so the next check of the same triple costs one SHA-256.
bool check_password(const std::string& where, const std::string& user, const std::string& verifier,
                    std::string_view password);

}  // namespace zbk
