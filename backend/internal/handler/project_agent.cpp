/*
 * Serves the list, add and remove calls for a project's agents, turning each request into one call
 * of the agent service and its result into a wire record. Path parameters are copied into strings
 * and passed on as they came, with no check here. When the service fails, the refusal carries its
 * own error text with 500, except for a team, where the answer is a fixed 404. The handler holds
 * nothing but the service pointer, so one const instance serves the three routes.
 */
#include "internal/handler/project_agent.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/project_agent_wire.h"
#include "internal/handler/services.h"
#include "internal/service/project/project_agents.h"

namespace orbilune::handler {

namespace {

namespace http = platform::http;
using platform::Result;
using service::project::ProjectAgentService;

class ProjectAgentHandler {
 public:
  explicit ProjectAgentHandler(std::shared_ptr<const ProjectAgentService> agents) : agents_(std::move(agents)) {}

  Result<void> ListAgents(http::Ctx& c) const {
    auto rows = agents_->List(c.context(), std::string(c.param("projectId")));
    if (!rows) return platform::fail(refuseHtml(500, rows.error().message()));
    project_agent_wire::AgentsAnswer body;
    body.agents.reserve(rows->size());
    for (const auto& a : *rows) {
      body.agents.push_back({.id = a.ID, .max_load = a.MaxLoad, .name = a.Name, .role = a.RoleDescription});
    }
    return answer(c, 200, body);
  }

  // member_id goes to the service as sent, even when empty, and counts only on the team branch:
  // {"agent_id":"a1","member_id":"m1"} adds a1 and ignores m1.
  Result<void> AddAgent(http::Ctx& c) const {
    auto req = bindBody<project_agent_wire::AddAgentRequest>(c, "handler.AddAgentRequest", kFirstValue);
    if (!req) return platform::fail(req.error());
    const std::string projectID(c.param("projectId"));
    if (!req->team_id.empty()) {
      const auto added = agents_->AddTeam(c.context(), projectID, req->team_id, req->member_id);
      // Whatever made AddTeam fail is told as a missing team; its own error text is dropped.
      if (!added) return platform::fail(refuseHtml(404, "team not found"));
      return answer(c, 200, project_agent_wire::TeamAdded{.added = *added, .message = "team added"});
    }
    if (!req->agent_id.empty()) {
      if (auto stored = agents_->AddAgent(c.context(), projectID, req->agent_id); !stored) {
        return platform::fail(refuseHtml(500, stored.error().message()));
      }
      return answer(c, 200, project_agent_wire::Message{.message = "agent added"});
    }
    return platform::fail(refuseHtml(400, "agent_id or team_id is required"));
  }

  Result<void> RemoveAgent(http::Ctx& c) const {
    auto removed = agents_->Remove(c.context(), std::string(c.param("projectId")), std::string(c.param("agentId")));
    if (!removed) return platform::fail(refuseHtml(500, removed.error().message()));
    return answer(c, 200, project_agent_wire::Message{.message = "agent removed"});
  }

 private:
  const std::shared_ptr<const ProjectAgentService> agents_;
};

}  // namespace

void registerProjectAgentRoutes(http::Router& router, const Services& services) {
  if (!services.projectAgents) return;
  // Each lambda below copies this pointer, so the handler lives as long as any of the routes is
  // kept.
  const auto h = std::make_shared<const ProjectAgentHandler>(services.projectAgents);
  addRoute(router, "GET", "/projects/:projectId/agents", [h](http::Ctx& c) { return h->ListAgents(c); });
  addRoute(router, "POST", "/projects/:projectId/agents", [h](http::Ctx& c) { return h->AddAgent(c); });
  addRoute(router, "DELETE", "/projects/:projectId/agents/:agentId", [h](http::Ctx& c) { return h->RemoveAgent(c); });
}

}  // namespace orbilune::handler
