/*
 * Turns decimal text into a signed 64-bit number with no partial reads: one bad character or an
 * overflow gives nullopt.
 */
#include "internal/handler/data_reply.h"

#include <limits>

#include "pkg/platform/http/ctx.h"
#include "pkg/platform/json/record.h"

namespace orbilune::handler {

std::optional<int64_t> parseWholeNumber(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulate as a negative number so that the lowest value fits too.
  int64_t value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const int digit = ch - '0';
    // Tests before multiplying, as signed overflow is undefined. At value -922337203685477580 the
    // digit 8 gives the lowest int64_t, while 9 is refused because the bound becomes
    // -922337203685477579.
    if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // The lowest value has no positive twin, so "9223372036854775808" is refused but passes with a
    // "-" in front.
    if (value == std::numeric_limits<int64_t>::min()) return std::nullopt;
    value = -value;
  }
  return value;
}

std::optional<int64_t> queryWholeNumber(const platform::http::Ctx& c, std::string_view name) {
  const auto text = c.query(name);
  if (!text) return std::nullopt;
  return parseWholeNumber(*text);
}

}  // namespace orbilune::handler
