/*
 * Turns a size text into bytes by reading a whole number, dropping an optional "B", and scaling by
 * a one-letter unit.
 */
#include "pkg/platform/http/byte_size.h"

#include <charconv>
#include <limits>
#include <string>

namespace orbilune::platform::http {

Result<int64_t> parseByteSize(std::string_view text) {
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end == text.data() || n < 0) return fail("invalid size \"" + std::string(text) + "\"");
  std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
  // "64KB" leaves "K" and "512B" leaves nothing, which keeps the scale at 1. A lone "B" has
  // already failed for want of digits.
  if (!unit.empty() && (unit.back() == 'B' || unit.back() == 'b')) unit.remove_suffix(1);
  int64_t scale = 1;
  if (unit.size() == 1) {
    switch (unit.front()) {
      case 'K': case 'k': scale = 1'000; break;
      case 'M': case 'm': scale = 1'000'000; break;
      case 'G': case 'g': scale = 1'000'000'000; break;
      default: return fail("invalid size \"" + std::string(text) + "\"");
    }
  } else if (!unit.empty()) {
    return fail("invalid size \"" + std::string(text) + "\"");
  }
  // Dividing the limit avoids overflowing the product: with "G" the largest n accepted is
  // 9223372036.
  if (n > std::numeric_limits<int64_t>::max() / scale) return fail("invalid size \"" + std::string(text) + "\"");
  return n * scale;
}

}  // namespace orbilune::platform::http
