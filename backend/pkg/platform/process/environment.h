#pragma once
// Building a child's environment from the server's own.

#include <map>
#include <string>
#include <vector>

namespace orbilune::platform {
class Env;
}

namespace orbilune::platform::process {

// env's variables as Command::env takes them, less the named keys (matched
// exactly), so children inherit everything but secrets.
std::map<std::string, std::string> environmentWithout(const Env& env, const std::vector<std::string>& keys);

}  // namespace orbilune::platform::process
