/*
 * Makes and checks bcrypt hashes with one primitive, a BcryptRunner run. Hashing runs the password
 * under a freshly salted setting; checking runs it under the stored hash, which carries its own
 * cost and salt, and expects the same string back. An empty string from the runner means failure,
 * and both paths reject it.
 */
#include "pkg/platform/password_hash.h"

#include <crypt.h>

#include <array>
#include <cstdint>
#include <memory>

#include <openssl/crypto.h>

namespace orbilune::platform {

namespace {

constexpr std::size_t kSaltBytes = 16;  // what bcrypt's salt holds
// Prefix such as "$2b$" (4), two cost digits and "$" (3), salt (22) and digest (31): 4 + 3 + 22 +
// 31 = 60.
constexpr std::size_t kBcryptHashLength = 60;
// A cost-10 hash of a random password nobody knows.
constexpr std::string_view kDummyHash = "$2b$10$23NHpo/ByjntX6Mtp.AHCundHnmv/lS8l1ADHw47nwV3NXSxmVn4G";

bool isBcryptHash(std::string_view hash) {
  return hash.size() == kBcryptHashLength &&
         (hash.starts_with("$2a$") || hash.starts_with("$2b$") || hash.starts_with("$2y$"));
}

bool usablePassword(std::string_view password) {
  return password.size() <= kBcryptMaxPasswordBytes && password.find('\0') == std::string_view::npos;
}

// What bcrypt reads of a password: at most 72 bytes. libcrypt refuses a
// longer key at once, which would make a long password's check free.
std::string bcryptKey(std::string_view password) {
  return std::string(password.substr(0, kBcryptMaxPasswordBytes));
}

}  // namespace

// crypt_rn over a zeroed work area (about 32 KiB, so not on the stack).
std::string BcryptRunner::run(const std::string& key, const std::string& setting) const {
  auto data = std::make_unique<crypt_data>();
  const char* out = crypt_rn(key.c_str(), setting.c_str(), data.get(), sizeof(crypt_data));
  // Failure shows as null or as a token starting with '*', which no real hash does; both become
  // the empty string.
  std::string hash = (out && out[0] != '*') ? std::string(out) : std::string();
  // A plain memset just before the free could be optimised away; OPENSSL_cleanse is not.
  OPENSSL_cleanse(data.get(), sizeof(crypt_data));
  return hash;
}

const BcryptRunner& libcryptRunner() {
  static const BcryptRunner runner;
  return runner;
}

Result<std::string> hashPassword(std::string_view password, int cost, const RandomSource& random,
                                 const BcryptRunner& bcrypt) {
  if (password.size() > kBcryptMaxPasswordBytes) return fail("bcrypt: password length exceeds 72 bytes");
  if (password.find('\0') != std::string_view::npos) return fail("bcrypt: password contains a NUL byte");
  std::array<std::uint8_t, kSaltBytes> entropy{};
  if (!random(entropy)) return fail("bcrypt: secure random source failed");
  std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> setting{};
  const char* made = crypt_gensalt_rn("$2b$", static_cast<unsigned long>(cost),
                                      reinterpret_cast<const char*>(entropy.data()), static_cast<int>(entropy.size()),
                                      setting.data(), static_cast<int>(setting.size()));
  OPENSSL_cleanse(entropy.data(), entropy.size());
  if (!made) return fail("bcrypt: cannot make a salt");
  std::string hash = bcrypt.run(std::string(password), setting.data());
  // An empty string fails the length test, so a failed run ends here too.
  if (!isBcryptHash(hash)) return fail("bcrypt: hashing failed");
  return hash;
}

bool verifyPassword(std::string_view password, std::string_view hash, const BcryptRunner& bcrypt) {
  const bool stored = isBcryptHash(hash);
  const std::string setting(stored ? hash : kDummyHash);
  const std::string made = bcrypt.run(bcryptKey(password), setting);
  // An 80-byte password whose first 72 bytes are the right ones does yield the stored hash,
  // because bcryptKey cut it; usablePassword turns it down. Likewise stored keeps a match with the
  // dummy hash from counting. Both are tested after the run, so neither case skips its cost.
  return stored && usablePassword(password) && !made.empty() && constantTimeEqual(made, setting);
}

}  // namespace orbilune::platform
