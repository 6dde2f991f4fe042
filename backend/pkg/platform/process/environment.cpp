#include "pkg/platform/process/environment.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace orbilune::platform::process {

std::map<std::string, std::string> environmentWithout(const std::vector<std::string>& keys) {
  std::map<std::string, std::string> env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    std::string key(text.substr(0, eq));
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    // The first of a repeated key wins, as getenv sees it.
    env.emplace(std::move(key), std::string(text.substr(eq + 1)));
  }
  return env;
}

}  // namespace orbilune::platform::process
