#include "internal/handler/agent_handler.h"

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "internal/config/agent_templates.h"
#include "internal/constants/public_tools.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/data_reply.h"
#include "internal/handler/handler_deps.h"
#include "internal/model/raw_json.h"
#include "internal/repository/agent_repository.h"
#include "internal/repository/agent_skill_repository.h"
#include "internal/repository/project_agent_repository.h"
#include "internal/repository/skill_repository.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/json/record.h"
#include "pkg/platform/orm/field_table.h"
#include "pkg/platform/text.h"

namespace orbilune::handler {

namespace http = platform::http;
using platform::Result;

namespace {

namespace orm = platform::orm;

// An agent as the routes show it; no key is ever left out.
struct AgentItem {
  std::string ID;
  std::string Name;
  std::string RoleDescription;
  int MaxLoad = 0;
  int CurrentLoad = 0;
  std::string Status;
  std::optional<std::vector<std::string>> Skills;  // null where a route does not fill it
  std::string TeamID;
  std::string SoulID;
  std::string Persona;
  std::string CreatedAt;
  std::string UpdatedAt;

  static constexpr auto fields() {
    return std::tuple{orm::jsonOnly("id", &AgentItem::ID),
                      orm::jsonOnly("name", &AgentItem::Name),
                      orm::jsonOnly("role_description", &AgentItem::RoleDescription),
                      orm::jsonOnly("max_load", &AgentItem::MaxLoad),
                      orm::jsonOnly("current_load", &AgentItem::CurrentLoad),
                      orm::jsonOnly("status", &AgentItem::Status),
                      orm::jsonOnly("skills", &AgentItem::Skills),
                      orm::jsonOnly("team_id", &AgentItem::TeamID),
                      orm::jsonOnly("soul_id", &AgentItem::SoulID),
                      orm::jsonOnly("persona", &AgentItem::Persona),
                      orm::jsonOnly("created_at", &AgentItem::CreatedAt),
                      orm::jsonOnly("updated_at", &AgentItem::UpdatedAt)};
  }
};

struct CreateAgentRequest {
  std::string Name;
  std::string RoleDescription;
  int MaxLoad = 0;
  std::optional<std::vector<std::string>> Skills;
  std::string Template;
  std::string Duty;                      // accepted, not used
  std::string Persona;
  double LLMTemperature = 0;             // accepted, not used
  std::vector<std::string> PublicTools;  // accepted, not used
  std::string TeamID;

  static constexpr auto fields() {
    return std::tuple{orm::jsonOnly("name", &CreateAgentRequest::Name),
                      orm::jsonOnly("role_description", &CreateAgentRequest::RoleDescription),
                      orm::jsonOnly("max_load", &CreateAgentRequest::MaxLoad),
                      orm::jsonOnly("skills", &CreateAgentRequest::Skills),
                      orm::jsonOnly("template", &CreateAgentRequest::Template),
                      orm::jsonOnly("duty", &CreateAgentRequest::Duty),
                      orm::jsonOnly("persona", &CreateAgentRequest::Persona),
                      orm::jsonOnly("llm_temperature", &CreateAgentRequest::LLMTemperature),
                      orm::jsonOnly("public_tools", &CreateAgentRequest::PublicTools),
                      orm::jsonOnly("team_id", &CreateAgentRequest::TeamID)};
  }
};

struct UpdateAgentRequest {
  std::string Name;
  std::string RoleDescription;
  int MaxLoad = 0;
  // Absent or null leaves the links alone; a list, also an empty one, replaces them.
  std::optional<std::vector<std::string>> Skills;
  std::string Status;
  std::string Duty;                      // accepted, not used
  std::string Persona;
  double LLMTemperature = 0;             // accepted, not used
  std::vector<std::string> PublicTools;  // accepted, not used
  std::string TeamID;
  std::string SoulID;

  static constexpr auto fields() {
    return std::tuple{orm::jsonOnly("name", &UpdateAgentRequest::Name),
                      orm::jsonOnly("role_description", &UpdateAgentRequest::RoleDescription),
                      orm::jsonOnly("max_load", &UpdateAgentRequest::MaxLoad),
                      orm::jsonOnly("skills", &UpdateAgentRequest::Skills),
                      orm::jsonOnly("status", &UpdateAgentRequest::Status),
                      orm::jsonOnly("duty", &UpdateAgentRequest::Duty),
                      orm::jsonOnly("persona", &UpdateAgentRequest::Persona),
                      orm::jsonOnly("llm_temperature", &UpdateAgentRequest::LLMTemperature),
                      orm::jsonOnly("public_tools", &UpdateAgentRequest::PublicTools),
                      orm::jsonOnly("team_id", &UpdateAgentRequest::TeamID),
                      orm::jsonOnly("soul_id", &UpdateAgentRequest::SoulID)};
  }
};

// Rows come back in the server's zone and fresh stamps in UTC: both are
// shown in the local zone so one agent reads the same on every route.
std::string showTime(const model::DateTime& t) { return t.isZero() ? t.rfc3339() : t.local().rfc3339(); }

AgentItem toAgentItem(const model::Agent& a) {
  return AgentItem{.ID = a.ID,
                   .Name = a.Name,
                   .RoleDescription = a.RoleDescription,
                   .MaxLoad = a.MaxLoad,
                   .CurrentLoad = a.CurrentLoad,
                   .Status = a.Status,
                   .Skills = std::nullopt,
                   .TeamID = a.TeamID,
                   .SoulID = a.SoulID,
                   .Persona = a.Persona,
                   .CreatedAt = showTime(a.CreatedAt),
                   .UpdatedAt = showTime(a.UpdatedAt)};
}

Result<void> answerItem(http::Ctx& c, int status, const AgentItem& item) {
  auto json = platform::json::writeRecord(item);
  if (!json) return platform::fail(json.error());
  return answerData(c, status, *json);
}

const model::RawJson kNoConfig{};

}  // namespace

AgentHandler::AgentHandler(std::shared_ptr<repository::AgentRepository> agentRepo,
                           std::shared_ptr<repository::AgentSkillRepository> agentSkillRepo,
                           std::shared_ptr<repository::SkillRepository> skillRepo,
                           std::shared_ptr<const config::AgentTemplatesConfig> templates,
                           std::shared_ptr<repository::ProjectAgentRepository> projectAgentRepo)
    : agentRepo_(std::move(agentRepo)),
      agentSkillRepo_(std::move(agentSkillRepo)),
      skillRepo_(std::move(skillRepo)),
      templates_(templates ? std::move(templates) : std::make_shared<const config::AgentTemplatesConfig>()),
      projectAgentRepo_(std::move(projectAgentRepo)) {}

namespace {

// The ids of the agent's linked skills that exist as rows; null when the
// lookup fails.
std::optional<std::vector<std::string>> linkedSkillIDs(repository::AgentSkillRepository& links,
                                                       const platform::Context& ctx, const std::string& agentID) {
  auto skills = links.GetSkillsByAgent(ctx, agentID);
  if (!skills) return std::nullopt;
  std::vector<std::string> ids;
  ids.reserve(skills->size());
  for (const auto& s : *skills) ids.push_back(s.ID);
  return ids;
}

}  // namespace

Result<void> AgentHandler::ListAgents(http::Ctx& c) const {
  const auto& ctx = c.context();
  auto agents = agentRepo_->List(ctx, "");
  if (!agents) return answerError(c, 500, agents.error().message());
  std::string list = "[";
  for (std::size_t i = 0; i < agents->size(); ++i) {
    AgentItem item = toAgentItem((*agents)[i]);
    item.Skills = linkedSkillIDs(*agentSkillRepo_, ctx, item.ID);
    auto json = platform::json::writeRecord(item);
    if (!json) return platform::fail(json.error());
    if (i) list += ',';
    list += *json;
  }
  list += ']';
  return answerData(c, 200, list);
}

Result<void> AgentHandler::CreateAgent(http::Ctx& c) const {
  auto req = bindJSON<CreateAgentRequest>(c, "handler.CreateAgentRequest");
  if (!req) return answerError(c, 400, "invalid request body");
  if (req->Name.empty()) return answerError(c, 400, "name is required");
  if (req->MaxLoad <= 0) req->MaxLoad = 1;

  // Exact names only: a template differing in case is no template.
  std::optional<config::AgentTemplate> tpl;
  if (!req->Template.empty()) tpl = templates_->GetTemplate(req->Template);
  if (tpl && req->RoleDescription.empty()) req->RoleDescription = tpl->Description;

  const auto& ctx = c.context();
  model::Agent agent{.ID = platform::newUUIDv4(),
                     .Name = req->Name,
                     .RoleDescription = req->RoleDescription,
                     .Status = "offline",
                     .MaxLoad = req->MaxLoad,
                     .CurrentLoad = 0,
                     .Persona = req->Persona};
  if (auto created = agentRepo_->Create(ctx, agent); !created) return answerError(c, 500, created.error().message());

  // No row need exist for a requested skill: it is linked as sent.
  if (req->Skills) {
    for (const auto& skillID : *req->Skills) {
      if (auto linked = agentSkillRepo_->Assign(ctx, agent.ID, skillID, kNoConfig); !linked) {
        return answerError(c, 500, "failed to assign skill: " + linked.error().message());
      }
    }
  }

  if (tpl && tpl->Skills) {
    for (const auto& name : *tpl->Skills) {
      auto skill = skillRepo_->GetByName(ctx, name);
      if (!skill || !*skill) continue;
      if (auto linked = agentSkillRepo_->Assign(ctx, agent.ID, (*skill)->ID, kNoConfig); !linked) {
        return answerError(c, 500, "failed to assign template skill: " + linked.error().message());
      }
    }
  }

  for (const std::string_view toolName : constants::PublicTools) {
    const std::string tool(toolName);
    auto row = skillRepo_->GetByID(ctx, tool);
    if (!row || !*row) continue;
    auto has = agentSkillRepo_->HasSkill(ctx, agent.ID, tool);
    if (!has || *has) continue;
    if (auto linked = agentSkillRepo_->Assign(ctx, agent.ID, tool, kNoConfig); !linked) {
      return answerError(c, 500, "failed to assign public tool: " + linked.error().message());
    }
  }

  // The team is a project-agent link under the team's id; the row's own
  // team_id stays empty.
  if (!req->TeamID.empty()) {
    if (auto added = projectAgentRepo_->AddAgent(ctx, req->TeamID, agent.ID); !added) {
      return answerError(c, 500, "failed to assign agent to team: " + added.error().message());
    }
  }

  AgentItem item = toAgentItem(agent);
  item.Skills = req->Skills;
  return answerItem(c, 201, item);
}

Result<void> AgentHandler::GetAgent(http::Ctx& c) const {
  const auto& ctx = c.context();
  const std::string id(c.param("id"));
  auto agent = agentRepo_->GetByID(ctx, id);
  if (!agent) return answerError(c, 500, agent.error().message());
  if (!*agent) return answerError(c, 404, "agent not found");
  AgentItem item = toAgentItem(**agent);
  item.Skills = linkedSkillIDs(*agentSkillRepo_, ctx, id);
  return answerItem(c, 200, item);
}

Result<void> AgentHandler::UpdateAgent(http::Ctx& c) const {
  // Bound before the lookup: a bad body is 400 even for a missing agent.
  auto req = bindJSON<UpdateAgentRequest>(c, "handler.UpdateAgentRequest");
  if (!req) return answerError(c, 400, "invalid request body");

  const auto& ctx = c.context();
  const std::string id(c.param("id"));
  auto found = agentRepo_->GetByID(ctx, id);
  if (!found) return answerError(c, 500, found.error().message());
  if (!*found) return answerError(c, 404, "agent not found");
  model::Agent agent = std::move(**found);

  if (!req->Name.empty()) agent.Name = req->Name;
  if (!req->RoleDescription.empty()) agent.RoleDescription = req->RoleDescription;
  if (req->MaxLoad > 0) agent.MaxLoad = req->MaxLoad;
  if (!req->Status.empty()) agent.Status = req->Status;
  if (!req->Persona.empty()) agent.Persona = req->Persona;
  // Always the body's values: an absent key clears them.
  agent.TeamID = req->TeamID;
  agent.SoulID = req->SoulID;
  if (auto saved = agentRepo_->Update(ctx, agent); !saved) return answerError(c, 500, saved.error().message());

  std::vector<std::string> assigned;
  if (req->Skills) {
    auto current = agentSkillRepo_->GetSkillsByAgent(ctx, id);
    if (!current) return answerError(c, 500, "failed to get current skills: " + current.error().message());
    for (const auto& s : *current) {
      if (auto removed = agentSkillRepo_->Unassign(ctx, id, s.ID); !removed) {
        return answerError(c, 500, "failed to unassign skill: " + removed.error().message());
      }
    }
    // Names without a skill row are dropped without a word.
    for (const auto& name : *req->Skills) {
      auto row = skillRepo_->GetByID(ctx, name);
      if (!row || !*row) continue;
      if (agentSkillRepo_->Assign(ctx, id, name, kNoConfig)) assigned.push_back(name);
    }
  }

  AgentItem item = toAgentItem(agent);
  if (!assigned.empty()) item.Skills = std::move(assigned);
  return answerItem(c, 200, item);
}

Result<void> AgentHandler::DeleteAgent(http::Ctx& c) const {
  const auto& ctx = c.context();
  const std::string id(c.param("id"));
  auto agent = agentRepo_->GetByID(ctx, id);
  if (!agent) return answerError(c, 500, agent.error().message());
  if (!*agent) return answerError(c, 404, "agent not found");
  // Only the row goes: its skill and project links stay.
  if (auto removed = agentRepo_->Delete(ctx, id); !removed) return answerError(c, 500, removed.error().message());
  return c.noContent(204);
}

Result<void> AgentHandler::AgentHeartbeat(http::Ctx& c) const {
  const auto& ctx = c.context();
  const std::string id(c.param("id"));
  auto agent = agentRepo_->GetByID(ctx, id);
  if (!agent) return answerError(c, 500, agent.error().message());
  if (!*agent) return answerError(c, 404, "agent not found");
  if (auto updated = agentRepo_->UpdateStatus(ctx, id, "online", (*agent)->CurrentLoad); !updated) {
    return answerError(c, 500, updated.error().message());
  }
  return c.sendJson(200, R"({"status":"ok"})");
}

Result<void> AgentHandler::StartAgent(http::Ctx& c) const {
  const auto& ctx = c.context();
  const std::string id(c.param("id"));
  auto agent = agentRepo_->GetByID(ctx, id);
  if (!agent) return answerError(c, 500, agent.error().message());
  if (!*agent) return answerError(c, 404, "agent not found");
  if (auto updated = agentRepo_->UpdateStatus(ctx, id, "online", 0); !updated) {
    return answerError(c, 500, updated.error().message());
  }
  // The row as read before the change, but online: load and updated_at are the old ones.
  AgentItem item = toAgentItem(**agent);
  item.Status = "online";
  return answerItem(c, 200, item);
}

std::shared_ptr<AgentHandler> NewAgentHandler(std::shared_ptr<repository::AgentRepository> agentRepo,
                                              std::shared_ptr<repository::AgentSkillRepository> agentSkillRepo,
                                              std::shared_ptr<repository::SkillRepository> skillRepo,
                                              std::shared_ptr<const config::AgentTemplatesConfig> templates,
                                              std::shared_ptr<repository::ProjectAgentRepository> projectAgentRepo) {
  return std::make_shared<AgentHandler>(std::move(agentRepo), std::move(agentSkillRepo), std::move(skillRepo),
                                        std::move(templates), std::move(projectAgentRepo));
}

void registerAgentRoutes(http::Router& router, const HandlerDeps& deps) {
  const std::shared_ptr<AgentHandler> h = deps.agents;
  if (!h) return;
  router.add("GET", "/agents", [h](http::Ctx& c) { return h->ListAgents(c); });
  router.add("POST", "/agents", [h](http::Ctx& c) { return h->CreateAgent(c); });
  router.add("GET", "/agents/:id", [h](http::Ctx& c) { return h->GetAgent(c); });
  router.add("PUT", "/agents/:id", [h](http::Ctx& c) { return h->UpdateAgent(c); });
  router.add("DELETE", "/agents/:id", [h](http::Ctx& c) { return h->DeleteAgent(c); });
  router.add("POST", "/agents/:id/heartbeat", [h](http::Ctx& c) { return h->AgentHeartbeat(c); });
  router.add("POST", "/agents/:id/start", [h](http::Ctx& c) { return h->StartAgent(c); });
}

}  // namespace orbilune::handler
