#include "cmd/server/wiring.h"

#include "cmd/server/wire_phases.h"

#include "cmd/server/provider_slot.h"
#include "internal/agent/agent_registry.h"
#include "internal/agent/local_adapter.h"
#include "internal/agent/scheduler.h"
#include "internal/agent/skill_executor.h"
#include "internal/collaboration/orchestrator.h"
#include "internal/collaboration/report_layer.h"
#include "internal/collaboration/room_dialogue.h"
#include "internal/collaboration/think_layer.h"
#include "internal/collaboration/verify_layer.h"
#include "internal/config/agent_templates.h"
#include "internal/config/dev_team_store.h"
#include "internal/service/agency_agents_import.h"
#include "internal/service/agents/agent_service.h"
#include "internal/service/artifact/artifact_service.h"
#include "internal/service/devteam/dev_team_service.h"
#include "internal/service/devteam/team_members.h"
#include "internal/service/experience/experience_items.h"
#include "internal/service/experience/experience_lib_service.h"
#include "internal/service/experience/experience_service.h"
#include "internal/service/experience/memory_store.h"
#include "internal/service/experience/task_template_service.h"
#include "internal/service/settings/coordinator_persona.h"
#include "internal/service/settings/llm_settings_service.h"
#include "internal/service/skill/market_installer.h"
#include "internal/service/skill/market_service.h"
#include "internal/service/skill/skill_audit_service.h"
#include "internal/service/skill/skill_critic.h"
#include "internal/service/skill/skill_generator.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/skill_tester.h"
#include "internal/service/task/task_queue.h"
#include "internal/service/workflow/workflow_service.h"
#include "pkg/market/clawhub_client.h"
#include "pkg/websocket/rooms.h"
#include "pkg/websocket/server.h"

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
  wireSettings(in, c);
  return c;
}

}  // namespace orbilune::server
