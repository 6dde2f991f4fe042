#pragma once
// The moment the tests of this folder stand at, as Unix seconds.

#include <cstdint>

#include "tests/harness/fixed_time.h"

namespace orbilune::service::workspace::delivery {

inline constexpr std::int64_t kNow = orbilune::testing::k20240102;

}  // namespace orbilune::service::workspace::delivery
