#include "cmd/server/wiring.h"

#include "cmd/server/wire_phases.h"

namespace orbilune::server {

Components::Components() = default;
Components::~Components() = default;
Components::Components(Components&&) noexcept = default;
Components& Components::operator=(Components&&) noexcept = default;

// The phases keep the start-up log lines in the order the e2e tests read.
Components wireComponents(const WiringInputs& in) {
  Components c;
  wireStorage(in, c);
  wireSkills(in, c);
  wireExperience(in, c);
  wireAgents(in, c);
  wireRooms(in, c);
  wireCollaboration(in, c);
  wireHub(in, c);
  wireWorkspaceRuntime(in, c);
  wireSettings(in, c);
  wireWorkspace(in, c);
  return c;
}

}  // namespace orbilune::server
