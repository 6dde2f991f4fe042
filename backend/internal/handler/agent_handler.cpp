/*
 * Serves agents over HTTP by passing each request to one shared AgentService and turning what
 * comes back into JSON. A handler binds the body if the route takes one, calls the service, and
 * maps the agent it gets through toRecord into an AgentRecord. Failed calls go through failure(),
 * and a result without an agent becomes the 404 of agentNotFound(). Errors are returned, not
 * written here: addRoute gives each route answerErrors, which writes them. One const AgentHandler
 * serves every request, and the kept list answer is the only thing it carries from one request to
 * the next.
 */
#include "internal/handler/agent_handler.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/config/agent_templates.h"
#include "internal/handler/agent_wire.h"
#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/kept_answer.h"
#include "internal/handler/services.h"
#include "internal/service/agents/agent_service.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
using platform::Result;
using service::agents::AgentWithSkills;

namespace {

// Rows come back in the server's zone and fresh stamps in UTC: both are
// shown in the local zone so one agent reads the same on every route.
std::string showTime(const model::DateTime& t) { return t.isZero() ? t.rfc3339() : t.local().rfc3339(); }

// Without the skills argument the record holds nullopt, which differs from an empty vector: the
// first says the caller did not supply skills, the second that the agent has none.
AgentRecord toRecord(const model::Agent& a, std::optional<std::vector<std::string>> skills = std::nullopt) {
  return AgentRecord{.ID = a.ID,
                     .Name = a.Name,
                     .RoleDescription = a.RoleDescription,
                     .MaxLoad = a.MaxLoad,
                     .CurrentLoad = a.CurrentLoad,
                     .Status = a.Status,
                     .Skills = std::move(skills),
                     .TeamID = a.TeamID,
                     .SoulID = a.SoulID,
                     .Persona = a.Persona,
                     .CreatedAt = showTime(a.CreatedAt),
                     .UpdatedAt = showTime(a.UpdatedAt)};
}

// Taken by value so the skills can be moved out; the agent's own fields are still copied, since
// the overload above reads them through a const reference.
AgentRecord toRecord(AgentWithSkills a) { return toRecord(a.agent, std::move(a.skills)); }

// Built on the first call and shared from then on, which is safe between threads because a local
// static is initialised once. It therefore carries nothing about the request, such as the id asked
// for.
const platform::Error& agentNotFound() {
  static const platform::Error err = notFound("agent");
  return err;
}

// Holds no data of a single request, so its methods are const and may run for several requests at
// once.
class AgentHandler {
 public:
  // The list answer is kept while dataVersion stands still (without one,
  // it is read each time).
  explicit AgentHandler(std::shared_ptr<const service::agents::AgentService> agents, DataVersion dataVersion = {});

  // GET /agents
  platform::Result<void> ListAgents(platform::http::Ctx& c) const;
  // POST /agents
  platform::Result<void> CreateAgent(platform::http::Ctx& c) const;
  // GET /agents/templates
  platform::Result<void> ListTemplates(platform::http::Ctx& c) const;
  // GET /agents/:id
  platform::Result<void> GetAgent(platform::http::Ctx& c) const;
  // PUT /agents/:id
  platform::Result<void> UpdateAgent(platform::http::Ctx& c) const;
  // DELETE /agents/:id
  platform::Result<void> DeleteAgent(platform::http::Ctx& c) const;
  // POST /agents/:id/heartbeat
  platform::Result<void> AgentHeartbeat(platform::http::Ctx& c) const;
  // POST /agents/:id/start
  platform::Result<void> StartAgent(platform::http::Ctx& c) const;

 private:
  // Shared ownership keeps the service alive for as long as a route still holds the handler.
  std::shared_ptr<const service::agents::AgentService> agents_;
  // Holds the finished JSON text and not the rows, so a kept answer saves the service call, the
  // mapping and the writing together.
  KeptAnswer list_;
};

}  // namespace

AgentHandler::AgentHandler(std::shared_ptr<const service::agents::AgentService> agents, DataVersion dataVersion)
    : agents_(std::move(agents)), list_(std::move(dataVersion)) {}

Result<void> AgentHandler::ListAgents(http::Ctx& c) const {
  // The callback runs inside get(), so capturing c and this by reference is enough. It maps its
  // own errors through failure(), which is why body.error() is passed on below without a second
  // mapping.
  auto body = list_.get(c.context(), [&]() -> Result<std::string> {
    auto agents = agents_->List(c.context());
    if (!agents) return platform::fail(failure(agents.error()));
    std::vector<AgentRecord> records;
    records.reserve(agents->size());
    // The rows are not read again after this loop, so each one is moved into its record.
    for (auto& a : *agents) records.push_back(toRecord(std::move(a)));
    return dataListJson(records);
  });
  if (!body) return platform::fail(body.error());
  return c.sendJson(200, std::move(*body));
}

Result<void> AgentHandler::CreateAgent(http::Ctx& c) const {
  auto req = bindBody<CreateAgentRequest>(c, "handler.CreateAgentRequest");
  if (!req) return platform::fail(req.error());
  // Refused before the service is called, so nothing is created for an empty name.
  if (req->Name.empty()) return platform::fail(refuse(400, "name is required"));
  // Only the NewAgent part of the request is moved into the service. The AgentBodyUnused part,
  // with duty, llm_temperature and public_tools, stays behind and is dropped with req.
  auto created = agents_->Create(c.context(), std::move(static_cast<service::agents::NewAgent&>(*req)));
  if (!created) return platform::fail(failure(created.error()));
  return answerDataRecord(c, 201, toRecord(std::move(*created)));
}

Result<void> AgentHandler::ListTemplates(http::Ctx& c) const {
  // Templates() gives its value without a Result, so there is no service error to map, and the
  // list is written straight from the template type without a record in between.
  return answerDataList(c, 200, agents_->Templates().Templates);
}

Result<void> AgentHandler::GetAgent(http::Ctx& c) const {
  // The result has two layers: the outer one fails when the lookup itself failed, the inner one is
  // empty when there is no such agent. Both must be checked, in this order, before the double
  // dereference.
  auto agent = agents_->Get(c.context(), std::string(c.param("id")));
  if (!agent) return platform::fail(failure(agent.error()));
  if (!*agent) return platform::fail(agentNotFound());
  return answerDataRecord(c, 200, toRecord(std::move(**agent)));
}

Result<void> AgentHandler::UpdateAgent(http::Ctx& c) const {
  // Bound before the lookup: a bad body is 400 even for a missing agent.
  auto req = bindBody<UpdateAgentRequest>(c, "handler.UpdateAgentRequest");
  if (!req) return platform::fail(req.error());
  // The path alone names the row to change, as the body's field table has no id. The cast passes
  // on the AgentChange part and leaves the unused fields out.
  auto updated = agents_->Update(c.context(), std::string(c.param("id")),
                                 static_cast<const service::agents::AgentChange&>(*req));
  if (!updated) return platform::fail(failure(updated.error()));
  if (!*updated) return platform::fail(agentNotFound());
  return answerDataRecord(c, 200, toRecord(std::move(**updated)));
}

Result<void> AgentHandler::DeleteAgent(http::Ctx& c) const {
  auto removed = agents_->Delete(c.context(), std::string(c.param("id")));
  if (!removed) return platform::fail(failure(removed.error()));
  // A false value means nothing was removed, so a DELETE that finds no agent answers 404 and not
  // 204.
  if (!*removed) return platform::fail(agentNotFound());
  return c.noContent(204);
}

Result<void> AgentHandler::AgentHeartbeat(http::Ctx& c) const {
  auto beat = agents_->Heartbeat(c.context(), std::string(c.param("id")));
  if (!beat) return platform::fail(failure(beat.error()));
  if (!*beat) return platform::fail(agentNotFound());
  // Sent bare as {"status":"ok"}, without the data wrapper that the agent answers have.
  return answer(c, 200, StatusRecord{.Status = "ok"});
}

Result<void> AgentHandler::StartAgent(http::Ctx& c) const {
  auto started = agents_->Start(c.context(), std::string(c.param("id")));
  if (!started) return platform::fail(failure(started.error()));
  if (!*started) return platform::fail(agentNotFound());
  // The row as read before the change, but online: load and updated_at are the old ones.
  return answerDataRecord(c, 200, toRecord(**started));
}

void registerAgentRoutes(http::Router& router, const Services& services) {
  if (!services.agents) return;
  // Each lambda below copies this pointer, so the handler and its kept list live as long as the
  // routes do.
  const auto h = std::make_shared<const AgentHandler>(services.agents, services.dataVersion);
  addRoute(router, "GET", "/agents", [h](http::Ctx& c) { return h->ListAgents(c); });
  addRoute(router, "POST", "/agents", [h](http::Ctx& c) { return h->CreateAgent(c); });
  // GET /agents/templates also fits /agents/:id. This route has to win, or the request would look
  // up an agent whose id is "templates".
  addRoute(router, "GET", "/agents/templates", [h](http::Ctx& c) { return h->ListTemplates(c); });
  addRoute(router, "GET", "/agents/:id", [h](http::Ctx& c) { return h->GetAgent(c); });
  addRoute(router, "PUT", "/agents/:id", [h](http::Ctx& c) { return h->UpdateAgent(c); });
  addRoute(router, "DELETE", "/agents/:id", [h](http::Ctx& c) { return h->DeleteAgent(c); });
  addRoute(router, "POST", "/agents/:id/heartbeat", [h](http::Ctx& c) { return h->AgentHeartbeat(c); });
  addRoute(router, "POST", "/agents/:id/start", [h](http::Ctx& c) { return h->StartAgent(c); });
}

}  // namespace orbilune::handler
