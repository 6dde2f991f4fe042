/*
 * Turns bytes into lower-case hex for tokens and digests, and compares secrets through OpenSSL.
 * randomHex and sha256Hex both finish in hexLower, so their output uses one alphabet.
 */
#include "pkg/platform/crypto.h"

#include <vector>

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace orbilune::platform {

const RandomSource& secureRandomSource() {
  static const RandomSource source = [](std::span<std::uint8_t> out) {
    return out.empty() || RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
  };
  return source;
}

Result<std::string> randomHex(std::size_t n, const RandomSource& source) {
  std::vector<std::uint8_t> bytes(n);
  if (!source(bytes)) return fail("secure random source failed");
  std::string out = hexLower(bytes);
  // The raw bytes are cleared with OPENSSL_cleanse, which the compiler may not drop as it may a
  // memset on a vector about to be freed.
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return out;
}

std::string sha256Hex(std::string_view text) {
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return hexLower(digest);
}

std::string hexLower(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    // High nibble first: 0xAF gives 'a', then 'f'.
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace orbilune::platform
