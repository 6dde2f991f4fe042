#pragma once
// The one instant the tests' fixed clocks stand at and their stamps are
// written from: 2024-01-02T03:04:05Z.

#include <chrono>
#include <cstdint>

namespace orbilune::testing {

// Unix seconds.
inline constexpr std::int64_t k20240102 = 1704164645;
inline constexpr std::chrono::system_clock::time_point kAt20240102{std::chrono::seconds(k20240102)};

}  // namespace orbilune::testing
