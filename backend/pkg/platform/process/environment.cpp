/*
 * Copies the environment into a map, leaving out the listed keys and any variable with an empty
 * name; should a name occur twice, emplace keeps the first.
 */
#include "pkg/platform/process/environment.h"

#include <algorithm>

#include "pkg/platform/env.h"

namespace orbilune::platform::process {

std::map<std::string, std::string> environmentWithout(const Env& from, const std::vector<std::string>& keys) {
  std::map<std::string, std::string> env;
  for (const auto& [key, value] : from.variables()) {
    if (key.empty() || std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    env.emplace(key, value);
  }
  return env;
}

}  // namespace orbilune::platform::process
