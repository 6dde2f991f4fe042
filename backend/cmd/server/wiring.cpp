#include "cmd/server/wiring.h"

#include "cmd/server/wire_phases.h"

namespace orbilune::server {

// The phases keep the start-up log lines in the order the e2e tests read.
Components wireComponents(const WiringInputs& in) {
  Components c;
  wireStorage(in, c);
  wireSkills(in, c);
  wireExperience(in, c);
  wireAgents(in, c);
  wireHub(in, c);
  wireCollaboration(in, c);
  wireSettings(in, c);
  return c;
}

}  // namespace orbilune::server
