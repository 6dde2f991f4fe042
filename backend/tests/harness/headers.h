#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orbilune::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The first value of a header, names compared without case.
std::optional<std::string> findHeader(const HeaderList& headers, std::string_view name);

}  // namespace orbilune::testing
