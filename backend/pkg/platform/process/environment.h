#pragma once
// Building a child's environment from the server's own.

#include <map>
#include <string>
#include <vector>

namespace orbilune::platform::process {

// This process's environment as processEnv() copied it at start, as
// Command::env takes it, less the named keys (matched exactly), so children
// inherit everything but secrets.
std::map<std::string, std::string> environmentWithout(const std::vector<std::string>& keys);

}  // namespace orbilune::platform::process
