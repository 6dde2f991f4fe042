#pragma once
// The bound of an outside call (a model, a search) made for work whose own
// context never ends, such as a background run or an agent's task: a peer
// that never answers holds the work no longer than this. Calls made for a
// caller end with the caller instead.

#include <chrono>

namespace orbilune::platform {

inline constexpr std::chrono::minutes kBackgroundCallLimit{10};

}  // namespace orbilune::platform
