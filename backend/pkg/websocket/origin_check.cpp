#include "pkg/websocket/origin_check.h"

#include <algorithm>
#include <array>

namespace orbilune::websocket {

namespace {

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// "http://" or "https://", one of the loopback hosts exactly, an optional
// ":port", nothing after.
bool isLocalPageOrigin(std::string_view origin) {
  std::string_view rest;
  if (origin.starts_with("http://")) {
    rest = origin.substr(7);
  } else if (origin.starts_with("https://")) {
    rest = origin.substr(8);
  } else {
    return false;
  }
  static constexpr std::array<std::string_view, 3> kHosts = {"localhost", "127.0.0.1", "[::1]"};
  return std::any_of(kHosts.begin(), kHosts.end(), [&](std::string_view host) {
    if (!rest.starts_with(host)) return false;
    const std::string_view after = rest.substr(host.size());
    return after.empty() || (after.front() == ':' && allDigits(after.substr(1)));
  });
}

}  // namespace

OriginCheck::OriginCheck(std::vector<std::string> allowed) : allowed_(std::move(allowed)) {}

bool OriginCheck::allows(std::optional<std::string_view> origin) const {
  if (!origin || origin->empty()) return true;
  if (allowed_.empty()) return isLocalPageOrigin(*origin);
  return std::any_of(allowed_.begin(), allowed_.end(),
                     [&](const std::string& entry) { return entry == "*" || entry == *origin; });
}

}  // namespace orbilune::websocket
