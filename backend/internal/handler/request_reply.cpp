/*
 * Two stateless helpers for route handlers: one sends a one-key JSON error body, the other reads a
 * query parameter as a signed 64-bit integer.
 */
#include "internal/handler/request_reply.h"

#include <charconv>
#include <string>

#include "pkg/platform/http/ctx.h"
#include "pkg/platform/json/util.h"

namespace orbilune::handler {

platform::Result<void> sendError(platform::http::Ctx& c, int status, std::string_view message) {
  nlohmann::ordered_json body;
  body["error"] = std::string(message);
  return c.sendJson(status, platform::json::dumpJson(body));
}

std::optional<int64_t> queryInt(const platform::http::Ctx& c, std::string_view name) {
  const auto text = c.query(name);
  if (!text || text->empty()) return std::nullopt;
  std::string_view digits = *text;
  bool negative = false;
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // from_chars takes no '+', and a second sign must fail as Atoi fails.
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  // The minus is put back before parsing so that the lowest value still fits:
  // "-9223372036854775808" parses, while its digits alone would overflow. A plus is left off, so
  // "+7" is parsed as "7".
  const std::string signedDigits = (negative ? "-" : "") + std::string(digits);
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
  // Parsing must use up the whole text: "12a" yields 12 but stops at the "a", so it counts as no
  // number.
  if (ec != std::errc() || end != signedDigits.data() + signedDigits.size()) return std::nullopt;
  return value;
}

}  // namespace orbilune::handler
