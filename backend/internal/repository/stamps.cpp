#include "internal/repository/stamps.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <random>

#include "internal/model/datetime.h"

namespace orbilune::repository {

std::string newUUID() {
  // random_device draws from the kernel, so concurrent creators never share
  // a seeded stream.
  static thread_local std::random_device rd;
  std::array<std::uint8_t, 16> b{};
  for (std::size_t i = 0; i < b.size(); i += 4) {
    const std::uint32_t r = rd();
    for (std::size_t k = 0; k < 4; ++k) b[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
  }
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out += fmt::format("{:02x}", b[i]);
  }
  return out;
}

std::string experienceNow() {
  std::string s = model::DateTime::nowUTC().rfc3339();  // 2006-01-02T15:04:05Z
  s[10] = ' ';
  s.resize(19);
  return s;
}

}  // namespace orbilune::repository
