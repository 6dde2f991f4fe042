#pragma once
// What the room dialogue starts once a requirement is confirmed: a
// multi-agent run, which returns as soon as it has started.

#include <string>
#include <vector>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::collaboration {

struct RunRequest {
  std::string UserInput;
  std::string SessionID;
  std::vector<std::string> AvailableAgents;
  std::string SandboxDir;
  std::string TeamID;
};

class CollabRunner {
 public:
  virtual ~CollabRunner() = default;
  // The run's id once it has started and announced itself.
  virtual platform::Result<std::string> Run(const platform::Context& ctx, const RunRequest& request) = 0;
};

}  // namespace orbilune::collaboration
