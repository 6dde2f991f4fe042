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

// The one bcrypt run behind hashing and checking: crypt(3) of key under
// setting (a salt or a stored hash), empty on failure. Tests count the runs
// through it.
class BcryptRunner {
 public:
  virtual ~BcryptRunner() = default;
  virtual std::string run(const std::string& key, const std::string& setting) const;
};
const BcryptRunner& libcryptRunner();

// A "$2b$<cost>$…" hash of password. Fails with "bcrypt: password length
// exceeds 72 bytes" past 72 bytes, on a NUL byte, or when the random source
// or libcrypt fails.
Result<std::string> hashPassword(std::string_view password, int cost = kBcryptDefaultCost,
                                 const RandomSource& random = secureRandomSource(),
                                 const BcryptRunner& bcrypt = libcryptRunner());

// True only when hash is a "$2a$", "$2b$" or "$2y$" bcrypt hash of password.
// Whatever the password's length or bytes and whatever hash holds (a marker
// text, another scheme, nothing), the check is exactly one bcrypt run: the
// stored hash's, or a fixed cost-10 hash's when it is none. A password
// bcrypt would cut or could not read never matches. Compared in constant time.
bool verifyPassword(std::string_view password, std::string_view hash, const BcryptRunner& bcrypt = libcryptRunner());

}  // namespace orbilune::platform
