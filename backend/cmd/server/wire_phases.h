#pragma once
// The phases wireComponents runs, in this order; each adds its components
// to `c` and may use what the earlier ones built.

#include <memory>

#include "cmd/server/wiring.h"

namespace orbilune::server {

// The clocks and hosts of the inputs, else the process's own.
inline std::shared_ptr<const platform::Env> wiringEnv(const WiringInputs& in) {
  return in.env ? in.env : platform::processEnv();
}

// wire_storage.cpp: the repositories, the team list and the templates.
void wireStorage(const WiringInputs& in, Components& c);
// wire_skills.cpp: the skill system, the built-in skill rows and the
// provider's views.
void wireSkills(const WiringInputs& in, Components& c);
// wire_storage.cpp: the memory store, the daily evolution and the task templates.
void wireExperience(const WiringInputs& in, Components& c);
// wire_collaboration.cpp: the task queue, the agent registry and the scheduler.
void wireAgents(const WiringInputs& in, Components& c);
// wire_http.cpp: the hub's rooms, which the orchestrator and the room
// dialogue broadcast to.
void wireRooms(const WiringInputs& in, Components& c);
// wire_collaboration.cpp: the skill executor, the skill services and the
// collaboration run's layers, adapter and orchestrator.
void wireCollaboration(const WiringInputs& in, Components& c);
// wire_http.cpp: the room dialogue over the orchestrator, the frame router
// over it and the scheduler, and the WebSocket hub over the rooms and router.
void wireHub(const WiringInputs& in, Components& c);
// wire_workspace.cpp: the workspace API's server model and sandbox, which
// the settings' change hooks feed.
void wireWorkspaceRuntime(const WiringInputs& in, Components& c);
// wire_http.cpp: the settings, the team service and the workflows the routes use.
void wireSettings(const WiringInputs& in, Components& c);
// wire_workspace.cpp: the workspace API's services.
void wireWorkspace(const WiringInputs& in, Components& c);

}  // namespace orbilune::server
