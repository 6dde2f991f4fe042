#pragma once
// The one user message of a code request.

#include <string>
#include <string_view>

namespace orbilune::agent {

// The fixed template with the task's name and description in its two places.
std::string buildCodePrompt(std::string_view name, std::string_view description);

}  // namespace orbilune::agent
