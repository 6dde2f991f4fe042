/*
 * Takes, assigns and carries out orders for agent services through record stores that are asked
 * per workspace. Creating an order checks what it refers to and copies the offering's terms onto
 * it; assigning points it at an external agent; executing loads the offering, role and persona,
 * gets a text from the agent or the model, and saves it. Executing alters its copy of the order
 * only once a text is in hand, so an earlier failure writes nothing. Usage is recorded after the
 * order is stored, because the event carries the stored ID.
 */
#include "internal/service/workspace/delivery/agent_service_orders.h"

#include <optional>
#include <utility>

#include "internal/errors/refusal.h"
#include "internal/service/workspace/model/external_agent_client.h"
#include "internal/service/workspace/model/model_binding_service.h"
#include "internal/service/workspace/model/usage_recorder.h"
#include "internal/service/workspace/model/workspace_llm.h"

namespace orbilune::service::workspace::delivery {

using orbilune::model::AgentServiceOrder;
using platform::Result;

namespace {

// Built on the first call and then shared by reference, so assign and execute refuse an unknown
// order with the same error.
const platform::Error& orderNotFound() {
  static const platform::Error err = errors::notFound("agent service order not found");
  return err;
}
const platform::Error& offeringNotFound() {
  static const platform::Error err = errors::notFound(std::string(kOfferingNotFound));
  return err;
}
const platform::Error& externalAgentNotFound() {
  static const platform::Error err = errors::notFound(std::string(kExternalAgentNotFound));
  return err;
}

// The prompt of an order the model carries out: the offering, the order's
// role and the offering's persona (empty values leave their labels alone)
// and the buyer's request, in three blocks.
std::string agentOrderPrompt(const orbilune::model::AgentServiceOffering& offering,
                             const orbilune::model::AgentRole& role, const orbilune::model::PersonaProfile& persona,
                             const std::string& request) {
  // Only the model gets this prompt; an external agent is sent the bare request. The double
  // newlines here and after the user task make the blank lines between the blocks.
  std::string p =
      "You are OrbiLune's professional social media collaboration agent. Complete the requested delivery based on "
      "the service offering, role, persona, and user task.\n\n";
  p += "Service name: " + offering.Name + "\n";
  p += "Service description: " + offering.Description + "\n";
  p += "Deliverables: " + offering.Deliverables + "\n";
  p += "Role name: " + role.Name + "\n";
  p += "Role responsibility: " + role.Description + "\n";
  p += "Persona name: " + persona.Name + "\n";
  p += "Persona style: " + persona.Style + "\n";
  p += "Persona expertise: " + persona.Expertise + "\n";
  p += "Persona boundaries: " + persona.Boundaries + "\n";
  p += "User task: " + request + "\n\n";
  p += "Please output an execution conclusion, the directly deliverable body or plan, and recommended next steps. "
       "Keep it specific, actionable, and suitable for social media operations.";
  return p;
}

}  // namespace

// Members are initialised in the order the class declares them, so work_ must stay declared ahead
// of the record stores: they read work_.records, and the work parameter has already been moved
// from by then.
AgentServiceOrders::AgentServiceOrders(ModelWork work,
                                       std::shared_ptr<const workspace::model::ExternalAgentClient> agents)
    : work_(std::move(work)),
      agentClient_(std::move(agents)),
      orders_(work_.records->of<AgentServiceOrder>()),
      offerings_(work_.records->of<orbilune::model::AgentServiceOffering>()),
      roles_(work_.records->of<orbilune::model::AgentRole>()),
      personas_(work_.records->of<orbilune::model::PersonaProfile>()),
      agents_(work_.records->of<orbilune::model::ExternalAgent>()) {}

Result<std::vector<AgentServiceOrder>> AgentServiceOrders::list(const platform::Context& ctx,
                                                                const std::string& workspaceID) const {
  return orders_.list(ctx, workspaceID);
}

Result<AgentServiceOrder> AgentServiceOrders::create(const platform::Context& ctx, const std::string& workspaceID,
                                                     const NewAgentServiceOrder& req) const {
  static const platform::Error kMissing = errors::badInput("offering_id and request are required");
  static const platform::Error kBadDue = errors::badInput("invalid due_at");
  // Checked before any lookup, so an incomplete body costs no read. An empty buyer name is
  // accepted.
  if (req.OfferingID.empty() || req.Request.empty()) return platform::fail(kMissing);
  auto offering = offerings_.find(ctx, workspaceID, req.OfferingID);
  // A read that fails and a read that finds nothing give the same 404 here, and likewise for the
  // external agent below.
  if (!offering || !*offering) return platform::fail(offeringNotFound());

  std::optional<orbilune::model::DateTime> due;
  if (!req.DueAt.empty()) {
    auto parsed = orbilune::model::DateTime::parseRFC3339(req.DueAt);
    if (!parsed) return platform::fail(kBadDue);
    // Kept in UTC whatever offset the text had: 09:00 at +08:00 becomes 01:00 UTC. With no due_at
    // the optional stays empty.
    due = parsed->utc();
  }
  if (!req.ExternalAgentID.empty()) {
    // The agent's status does not matter here: a "sandbox" agent takes orders.
    auto agent = agents_.find(ctx, workspaceID, req.ExternalAgentID);
    if (!agent || !*agent) return platform::fail(externalAgentNotFound());
  }

  // Role and price are copied, not looked up again later, so changing the offering afterwards
  // leaves this order's role and amount alone. The status is "queued" even when the request
  // already names an external agent; only assign sets "assigned".
  AgentServiceOrder order{.OfferingID = (*offering)->ID,
                          .RoleID = (*offering)->RoleID,
                          .ExternalAgentID = req.ExternalAgentID,
                          .BuyerName = req.BuyerName,
                          .Request = req.Request,
                          .Status = "queued",
                          .AmountCents = (*offering)->PriceCents,
                          .DueAt = due};
  // A failed store returns before the usage call, so an order that was not stored is not counted.
  auto stored = orders_.create(ctx, workspaceID, std::move(order));
  if (!stored) return platform::fail(stored.error());
  // Its outcome never changes the answer: the order is stored.
  work_.recordAIExecution(ctx, workspaceID, stored->ID, "");
  return stored;
}

Result<AgentServiceOrder> AgentServiceOrders::assign(const platform::Context& ctx, const std::string& workspaceID,
                                                     const std::string& orderID,
                                                     const std::string& externalAgentID) const {
  static const platform::Error kNoAgentID = errors::badInput("external_agent_id is required");
  if (externalAgentID.empty()) return platform::fail(kNoAgentID);
  auto order = orders_.find(ctx, workspaceID, orderID);
  if (!order || !*order) return platform::fail(orderNotFound());
  auto agent = agents_.find(ctx, workspaceID, externalAgentID);
  if (!agent || !*agent) return platform::fail(externalAgentNotFound());

  // Only the agent and the status are changed on the loaded record; the other fields go back as
  // they were read. No usage is recorded for an assignment.
  AgentServiceOrder rec = std::move(**order);
  rec.ExternalAgentID = (*agent)->ID;
  rec.Status = "assigned";
  return orders_.save(ctx, std::move(rec));
}

Result<AgentServiceOrder> AgentServiceOrders::execute(const platform::Context& ctx, const std::string& workspaceID,
                                                      const std::string& orderID) const {
  static const platform::Error kNoRole = errors::notFound(std::string(kAgentRoleNotFound));
  auto found = orders_.find(ctx, workspaceID, orderID);
  // Unlike the offering and role lookups below, a failed read of the order is passed on with its
  // own error; only a read that finds nothing becomes the 404.
  if (!found) return platform::fail(found.error());
  if (!*found) return platform::fail(orderNotFound());
  // The status is not consulted, so executing a completed order runs it again and replaces its
  // output.
  AgentServiceOrder order = std::move(**found);

  auto offering = offerings_.find(ctx, workspaceID, order.OfferingID);
  // The offering and role are required even when an external agent will do the work, since the
  // model may have to take over and its prompt needs both.
  if (!offering || !*offering) return platform::fail(offeringNotFound());
  // The role copied onto the order when it was taken, not the offering's current one.
  auto role = roles_.find(ctx, workspaceID, order.RoleID);
  if (!role || !*role) return platform::fail(kNoRole);
  orbilune::model::PersonaProfile persona{};
  // The persona comes from the offering as it is now, whereas the role comes from the order.
  if (!(*offering)->PersonaID.empty()) {
    // A persona that cannot be read leaves its lines empty.
    if (auto p = personas_.find(ctx, workspaceID, (*offering)->PersonaID); p && *p) persona = std::move(**p);
  }

  // An empty optional means that no one has answered yet. That differs from an empty text, which
  // still counts as an answer.
  std::optional<std::string> output;
  std::string metadata;
  if (!order.ExternalAgentID.empty()) {
    // A missing agent and every failure of its call lead to the model.
    auto agent = agents_.find(ctx, workspaceID, order.ExternalAgentID);
    if (agent && *agent) {
      if (auto result = agentClient_->callExternalAgent(ctx, **agent, order.Request)) {
        // The first line names the agent, so a reader can tell its work from the model's: agent
        // "Scout" answering "Done" is stored as "[External Agent: Scout]", a newline, then "Done".
        // With an empty answer the heading alone is stored, and the model is not called.
        output = "[External Agent: " + (*agent)->Name + "]\n" + *result;
        metadata = workspace::model::providerUsageMetadata("external-agent", "", "external", "external_agent");
      }
    }
  }
  // Reached with no agent on the order, with an agent that could not be loaded, or after a failed
  // call.
  if (!output) {
    auto out = work_.llm->generateTextForTask(ctx, workspaceID, "copywriting",
                                              agentOrderPrompt(**offering, **role, persona, order.Request));
    // Returns before the order is touched or saved, so it keeps its earlier status and output and
    // can be executed again.
    if (!out) return platform::fail(errors::upstreamFailure(out.error().message()));
    // Only the text is moved out; provider, model, routing mode and source are still intact for
    // the metadata below. An empty source is recorded as the workspace binding.
    output = std::move(out->text);
    metadata = workspace::model::providerUsageMetadata(
        out->provider, out->model, out->routingMode,
        out->source.empty() ? workspace::model::kSourceWorkspaceBinding : std::string_view(out->source));
  }

  order.Output = std::move(*output);
  order.Status = "completed";
  // The completion time is set from the time handed to the callback, not from a clock read here.
  auto saved = orders_.save(ctx, std::move(order),
                            [](AgentServiceOrder& o, const orbilune::model::DateTime& now) { o.CompletedAt = now; });
  if (!saved) return platform::fail(saved.error());
  // The metadata describes whoever produced the text, agent or model. Create passes an empty
  // string at this point because nothing has been generated yet.
  work_.recordAIExecution(ctx, workspaceID, saved->ID, metadata);
  return saved;
}

}  // namespace orbilune::service::workspace::delivery
