#pragma once
// Password hashes for local accounts: bcrypt ("$2b$", libcrypt) with salt
// from the secure random source. bcrypt reads at most 72 bytes and a C
// string ends at a NUL, so longer passwords and ones holding a NUL are
// refused rather than silently cut.

#include <cstddef>
#include <string>
#include <string_view>

#include "pkg/platform/crypto.h"
#include "pkg/platform/error.h"

namespace orbilune::platform {

inline constexpr int kBcryptDefaultCost = 10;
inline constexpr std::size_t kBcryptMaxPasswordBytes = 72;

// A "$2b$<cost>$…" hash of password. Fails with "bcrypt: password length
// exceeds 72 bytes" past 72 bytes, on a NUL byte, or when the random source
// or libcrypt fails.
Result<std::string> hashPassword(std::string_view password, int cost = kBcryptDefaultCost,
                                 const RandomSource& random = secureRandomSource());

// True only when hash is a "$2a$", "$2b$" or "$2y$" bcrypt hash of password;
// anything else (a marker text, another scheme) never matches, yet costs
// the same one bcrypt run. The hashes are compared in constant time.
bool verifyPassword(std::string_view password, std::string_view hash);

// One bcrypt verify at the default cost against a fixed hash, for a sign-in
// whose account has no usable hash: it takes as long as a real check.
void verifyAgainstDummyHash(std::string_view password);

}  // namespace orbilune::platform
