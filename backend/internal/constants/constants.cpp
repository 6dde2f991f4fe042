/*
 * Scans the role table in order and copies the matching row's skills into a vector the caller
 * owns.
 */
#include "internal/constants/constants.h"

namespace orbilune::constants {

std::vector<std::string> GetAgentCapabilities(std::string_view role) {
  for (const auto& entry : AgentCapabilities) {
    if (entry.role == role) return {entry.skills.begin(), entry.skills.end()};
  }
  return {detail::kCodeAndFiles.begin(), detail::kCodeAndFiles.end()};
}

}  // namespace orbilune::constants
