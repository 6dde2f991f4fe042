#pragma once
// The phases wireComponents runs, in this order; each returns its slice of
// the components and may use what the earlier ones built.

#include <memory>

#include "cmd/server/wiring.h"

namespace orbilune::server {

// The clocks and hosts of the inputs, else the process's own.
inline std::shared_ptr<const platform::Env> wiringEnv(const WiringInputs& in) {
  return in.env ? in.env : platform::processEnv();
}

// wire_storage.cpp: the repositories, the team list, the templates and the sealer.
StorageSlice wireStorage(const WiringInputs& in);
// wire_skills.cpp: the skill system, the built-in skill rows and the
// provider's views.
SkillSlice wireSkills(const WiringInputs& in, const Components& c);
// wire_storage.cpp: the memory store, the daily evolution, the task
// templates and the experience routes' services.
ExperienceSlice wireExperience(const WiringInputs& in, const Components& c);
// wire_collaboration.cpp: the task queue, the agent registry and the scheduler.
AgentSlice wireAgents(const WiringInputs& in, const Components& c);
// wire_http.cpp: the hub's rooms, which the orchestrator and the room
// dialogue broadcast to.
RoomSlice wireRooms(const WiringInputs& in);
// wire_collaboration.cpp: the skill executor, the skill services and the
// collaboration run's layers, adapter and orchestrator.
CollaborationSlice wireCollaboration(const WiringInputs& in, const Components& c);
// wire_http.cpp: the room dialogue over the orchestrator, the frame router
// over it and the scheduler, and the WebSocket hub over the rooms and router.
HubSlice wireHub(const WiringInputs& in, const Components& c);
// wire_workspace.cpp: the workspace API's server model and sandbox, and its services.
WorkspaceSlice wireWorkspace(const WiringInputs& in, const Components& c);
// wire_http.cpp: the settings, the team service and the workflows the routes use.
SettingsSlice wireSettings(const WiringInputs& in, const Components& c);

}  // namespace orbilune::server
