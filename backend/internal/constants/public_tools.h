#pragma once
// The skills every agent made over HTTP or by the agency import is given,
// in this order, where a skill row of the id exists. Constant-initialised
// and never changed, so any thread may read it.

#include <array>
#include <string_view>

namespace orbilune::constants {

inline constexpr std::array<std::string_view, 7> PublicTools = {
    "file_reader", "code_executor", "web_search", "shell_command", "file_writer", "api_caller", "skill_searcher"};

}  // namespace orbilune::constants
