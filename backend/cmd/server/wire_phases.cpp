#include "cmd/server/wire_phases.h"

#include <type_traits>
#include <utility>

// The experience slice's service is held by unique_ptr: moving slices needs it whole.
#include "internal/service/experience/experience_service.h"

namespace orbilune::server {

namespace {

// A phase's slice into its place among the components.
template <class Slice>
void take(Components& c, Slice&& slice) {
  static_cast<std::remove_cvref_t<Slice>&>(c) = std::forward<Slice>(slice);
}

}  // namespace

// The phases keep the start-up log lines in the order the e2e tests read.
Components wireComponents(const WiringInputs& in) {
  Components c;
  take(c, wireStorage(in));
  take(c, wireSkills(in, c));
  take(c, wireExperience(in, c));
  take(c, wireAgents(in, c));
  take(c, wireRooms(in));
  take(c, wireCollaboration(in, c));
  take(c, wireHub(in, c));
  take(c, wireWorkspace(in, c));
  take(c, wireSettings(in, c));
  return c;
}

}  // namespace orbilune::server
