/*
 * Works out how long one attempt at a task may take.
 */
#include "internal/collaboration/run_records.h"

#include <algorithm>

namespace orbilune::collaboration {

std::chrono::milliseconds perAttemptTimeout(const Task& task, bool unsetBelowOne) {
  constexpr std::chrono::milliseconds kCap{300'000};
  const bool unset = unsetBelowOne ? task.TimeoutMs <= 0 : task.TimeoutMs == 0;
  std::chrono::milliseconds limit = unset ? kCap : std::chrono::milliseconds(task.TimeoutMs);
  // An estimate can only shorten the limit: timeout 0 with estimate 45000 gives 45 s, timeout
  // 600000 without one gives 300 s.
  if (task.EstimatedDurationMs > 0 && std::chrono::milliseconds(task.EstimatedDurationMs) < limit) {
    limit = std::chrono::milliseconds(task.EstimatedDurationMs);
  }
  return std::min(limit, kCap);
}

}  // namespace orbilune::collaboration
