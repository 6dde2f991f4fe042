#pragma once
// Small cryptographic helpers for secrets the server hands out: random hex
// tokens that fail closed, SHA-256 digests as hex and a comparison whose
// time does not depend on where two secrets differ.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "pkg/platform/error.h"

namespace orbilune::platform {

// Fills the bytes from a random source; false when the source failed.
using RandomSource = std::function<bool(std::span<std::uint8_t> out)>;

// The system's secure random source (OpenSSL's RAND_bytes).
const RandomSource& secureRandomSource();

// n random bytes as 2n lower-case hex digits. A failing source is an error,
// never a weaker fallback.
Result<std::string> randomHex(std::size_t n, const RandomSource& source = secureRandomSource());

// The SHA-256 digest of text as 64 lower-case hex digits.
std::string sha256Hex(std::string_view text);

// Lower-case hex digits of the bytes.
std::string hexLower(std::span<const std::uint8_t> bytes);

// True when a and b hold the same bytes. Only the lengths may show in the
// time taken, never the position of the first difference.
bool constantTimeEqual(std::string_view a, std::string_view b);

}  // namespace orbilune::platform
