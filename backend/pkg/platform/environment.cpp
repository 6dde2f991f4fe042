#include "pkg/platform/environment.h"

#include <cstdlib>

namespace orbilune::platform {

std::optional<std::string> lookupEnv(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

}  // namespace orbilune::platform
