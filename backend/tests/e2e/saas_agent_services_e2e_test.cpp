// Service offerings, orders, external agents and order execution through
// the real binary: members seeded into the running server's database, the
// server's model a fake vendor on loopback and the external agents fakes on
// loopback, reached only while the operator's allow-list names their host.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/workspace_server.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

// Runs the real server over HTTP through the work of hired agents: registering them, pricing
// offerings, taking orders and executing them. Each test builds its own AgentServer, whose calls
// chain by id: a role is needed for an offering, an offering for an order, and an order for an
// execution. Two fakes stand behind the server, one for the model and one for the external agents,
// and their recorded requests show which of them an execution asked. The output tells the same: an
// agent's delivery starts with "[External Agent: N]", the model's is "model delivery".
constexpr const char* kAgentToken = "agent-token-e2e";

// Puts the token in the server's environment. The last test passes deadGatewayOptions() instead,
// so that the token it looks for comes from config.yaml.
ServerOptions withAgentToken() {
  ServerOptions options = deadGatewayOptions();
  options.env["ORBILUNE_EXTERNAL_AGENT_TOKEN"] = kAgentToken;
  return options;
}

// A started server whose model is the fake vendor, whose allow-list names
// allowedHost, with the owner of ws-1 and a member of ws-2 signed in, and
// one fake for the external agents.
class AgentServer : public FakeChatVendor, public SignedInServer {
 public:
  // Bases are built in the order they are declared, so the fake vendor exists before
  // SignedInServer gets its YAML and starts. agentsYaml is appended right under external_agents,
  // so its lines need two spaces of indent and a closing newline. The vendor's reply is padded
  // with spaces to let the tests see that the delivery is trimmed.
  explicit AgentServer(const std::string& allowedHost = "127.0.0.1", const std::string& agentsYaml = "",
                       ServerOptions options = withAgentToken())
      : FakeChatVendor("  model delivery  "),
        SignedInServer(llmYaml("server-model") + "external_agents:\n  allowed_hosts: [\"" + allowedHost + "\"]\n" +
                           agentsYaml,
                       std::move(options)) {
    // Seeding needs the running server's database, so it is skipped after a failed start; tests
    // must assert started before they use other.
    if (started) other = seedSignedInMember(seed(), {.userID = "user-2", .workspaceID = "ws-2", .token = "token-2"});
  }

  // Takes both the workspace in the path and the token from m, so the call is made by a member
  // inside their own workspace. The inherited post() is what the tests use for the owner of ws-1.
  ProbeReply postAs(const SeededMember& m, const std::string& rest, const std::string& body) const {
    return probe().post(path(m.workspaceID, rest), body, bearer(m.token));
  }
  json created(const std::string& rest, const json& body) const {
    const ProbeReply r = post(rest, body.dump());
    EXPECT_EQ(r.status, 201) << rest << ": " << r.body;
    return r.status == 201 ? data(r) : json::object();
  }
  std::string createdID(const std::string& rest, const json& body) const {
    return created(rest, body).value("id", std::string("<none>"));
  }
  // A role "Writer" and an offering of it priced 900, made once.
  void ensureOffering() {
    if (!offeringID.empty()) return;
    roleID = createdID("agent-roles", {{"name", "Writer"}, {"description", "writes copy"}});
    offeringID = createdID("agent-offerings", {{"name", "Copy pack"}, {"role_id", roleID}, {"price_cents", 900}});
  }
  // An order of that offering for externalAgentID ("" for none).
  std::string orderFor(const std::string& externalAgentID) {
    // Fills roleID and offeringID on the first call, which is why this helper is not const like
    // its neighbours.
    ensureOffering();
    return createdID("agent-service-orders",
                     {{"offering_id", offeringID}, {"request", "three posts"}, {"external_agent_id", externalAgentID}});
  }
  // The name is fixed to "N" because the server puts it in the heading of the delivery, "[External
  // Agent: N]". The status defaults to "active"; an agent made without one starts as "sandbox" and
  // would not be called.
  std::string agentAt(const std::string& endpoint, const std::string& status = "active") const {
    return createdID("external-agents", {{"name", "N"}, {"endpoint", endpoint}, {"status", status}});
  }
  // Only asks for the execution and checks nothing, for tests that look at the reply themselves.
  ProbeReply execute(const std::string& orderID) const {
    return post("agent-service-orders/" + orderID + "/execute", "");
  }
  // The output of an execution that must succeed.
  std::string executedOutput(const std::string& orderID) const {
    // Checks status 200 and "completed" whoever delivered, so a caller has to tell agent from
    // model by the returned text.
    const ProbeReply r = execute(orderID);
    EXPECT_EQ(r.status, 200) << r.body;
    const json order = data(r);
    EXPECT_EQ(order.value("status", ""), "completed") << r.body;
    return order.value("output", std::string("<no output>"));
  }
  // Gives one metadata string per event, oldest first. Taking the order writes the first, with
  // empty metadata, and executing it adds the second, so back() after an execution is the
  // execution's own.
  std::vector<std::string> usage(const std::string& referenceID) const {
    return column("SELECT metadata FROM usage_events WHERE event_type = 'ai_execution' AND reference_id = '" +
                  referenceID + "' ORDER BY rowid");
  }
  // Counts since the server was built, not per order: two executions that both fall to the model
  // give 2.
  std::size_t modelCalls() const { return vendor.requests().size(); }

  // Built after the server has started, which works because its address reaches the server only
  // later, as an agent's endpoint sent over HTTP.
  FakeHttpServer agents;
  SeededMember other;
  std::string roleID, offeringID;
};

// A PATCH treats its fields in two ways: name and provider keep their value when empty or left
// out, while endpoint and capabilities are cleared when left out.
TEST(SaaSExternalAgentsE2E, ANameIsEnoughAndAPatchClearsWhatItLeavesOut) {
  AgentServer s;
  ASSERT_TRUE(s.started);
  EXPECT_EQ(s.post("external-agents", R"({"provider":"x"})").body, errorBody("name is required"));
  const json agent = s.created("external-agents", {{"name", "Scout"}});
  EXPECT_EQ(agent["provider"], "custom");
  EXPECT_EQ(agent["status"], "sandbox");
  EXPECT_EQ(agent["endpoint"], "");
  const std::string id = agent["id"];

  // Sends no name, and fills the two fields that the next patch leaves out, so that their clearing
  // can be seen.
  ProbeReply r = s.patch("external-agents/" + id, R"({"endpoint":"http://a.test/run","capabilities":"copy"})");
  ASSERT_EQ(r.status, 200) << r.body;
  r = s.patch("external-agents/" + id, R"({"name":"","status":"active"})");
  ASSERT_EQ(r.status, 200) << r.body;
  const json patched = data(r);
  EXPECT_EQ(patched["name"], "Scout");
  EXPECT_EQ(patched["provider"], "custom");
  EXPECT_EQ(patched["status"], "active");
  EXPECT_EQ(patched["endpoint"], "");
  EXPECT_EQ(patched["capabilities"], "");
  // One agent, so the refused creation without a name stored nothing.
  EXPECT_EQ(data(s.get("external-agents")).size(), 1u);

  // Another workspace's agent is not found, before its body is read.
  const std::string theirs =
      data(s.postAs(s.other, "external-agents", R"({"name":"Theirs"})")).value("id", std::string());
  // The body is broken on purpose: a 404 here, where the body alone would give "invalid request
  // body", shows that the lookup comes first.
  r = s.patch("external-agents/" + theirs, "{not json");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, errorBody("external agent not found"));
  // The same broken body on the caller's own agent gets past the lookup and is refused for itself.
  EXPECT_EQ(s.patch("external-agents/" + id, "{not json").body, errorBody("invalid request body"));
}

TEST(SaaSExternalAgentsE2E, TheCatalogIsFixedAndOnlyForMembers) {
  AgentServer s;
  ASSERT_TRUE(s.started);
  const ProbeReply r = s.get("agent-protocol");
  ASSERT_EQ(r.status, 200) << r.body;
  const json catalog = data(r);
  EXPECT_EQ(catalog["version"], "0.1");
  EXPECT_EQ(catalog["positioning"],
            "OrbiLune Agent Labor Protocol packages roles, personas, offerings, orders, and delivery outputs into a "
            "stable service contract.");
  std::vector<std::string> keys;
  for (const json& cap : catalog["capabilities"]) {
    keys.push_back(cap["key"]);
    EXPECT_EQ(cap["status"], "available");
  }
  // Compares the whole list, so a new, missing or moved capability fails here. The next check
  // relies on this order: index 3 is "orders".
  EXPECT_EQ(keys, (std::vector<std::string>{"roles", "personas", "offerings", "orders", "external_agents"}));
  EXPECT_EQ(catalog["capabilities"][3]["endpoints"].back(), "POST /agent-service-orders/:orderId/execute");
  // Both workspaces get an equal catalog, so nothing in it depends on who asks. The same member is
  // refused under ws-1, where they don't belong.
  EXPECT_EQ(data(s.probe().get(SignedInServer::path("ws-2", "agent-protocol"), bearer(s.other.token))), catalog);
  EXPECT_EQ(s.probe().get(SignedInServer::path("ws-1", "agent-protocol"), bearer(s.other.token)).status, 403);
}

TEST(SaaSAgentOfferingsE2E, TheRoleMustBeTheWorkspacesAndThePriceChangesOnlyWhenSent) {
  AgentServer s;
  ASSERT_TRUE(s.started);
  const std::string role = s.createdID("agent-roles", {{"name", "Writer"}});
  const std::string theirRole =
      data(s.postAs(s.other, "agent-roles", R"({"name":"Theirs"})")).value("id", std::string());
  EXPECT_EQ(s.post("agent-offerings", R"({"name":"S"})").body, errorBody("name and role_id are required"));
  // A role of another workspace gets the answer of a missing one, so its existence is not told.
  ProbeReply r = s.post("agent-offerings", json{{"name", "S"}, {"role_id", theirRole}}.dump());
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, errorBody("agent role not found"));

  // Only the role is looked up: "nobody" is no persona, yet it is stored as sent. The fields left
  // out show the defaults, among them "draft" and a price of 0.
  const json offering = s.created("agent-offerings", {{"name", "S"}, {"role_id", role}, {"persona_id", "nobody"}});
  EXPECT_EQ(offering["category"], "content_ops");
  EXPECT_EQ(offering["pricing_mode"], "per_task");
  EXPECT_EQ(offering["status"], "draft");
  EXPECT_EQ(offering["price_cents"], 0);
  EXPECT_EQ(offering["persona_id"], "nobody");
  const std::string at = "agent-offerings/" + offering["id"].get<std::string>();

  // The role is checked on a change just as on creation.
  r = s.patch(at, json{{"role_id", theirRole}}.dump());
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, errorBody("agent role not found"));
  struct Step {
    const char* body;
    int64_t price;
  };
  // The steps run on one offering and build on each other. 500 is set, stays through a patch
  // without a price and through null, and becomes 0 only when 0 is sent. So a price of zero must
  // stay distinct from a price not sent, and an empty name must leave "S" in place.
  for (const Step& step : {Step{R"({"price_cents":500})", 500}, Step{R"({"name":""})", 500},
                           Step{R"({"price_cents":null})", 500}, Step{R"({"price_cents":0})", 0}}) {
    r = s.patch(at, step.body);
    ASSERT_EQ(r.status, 200) << step.body << ": " << r.body;
    EXPECT_EQ(data(r)["price_cents"], step.price) << step.body;
    EXPECT_EQ(data(r)["name"], "S") << step.body;
  }
  // The body is read before the offering is looked up.
  EXPECT_EQ(s.patch("agent-offerings/missing", "{bad").body, errorBody("invalid request body"));
  // With a readable body the same missing id reaches the lookup, the reverse of the order external
  // agents use.
  EXPECT_EQ(s.patch("agent-offerings/missing", "{}").body, errorBody("agent service offering not found"));
  // A price sent as a string is not converted; it makes the whole body invalid.
  EXPECT_EQ(s.patch(at, R"({"price_cents":"5"})").body, errorBody("invalid request body"));
}

TEST(SaaSAgentOrdersE2E, AnOrderIsQueuedAtTheOfferingsPriceCountsOnceAndCanBeAssigned) {
  AgentServer s;
  ASSERT_TRUE(s.started);
  s.ensureOffering();
  // The first has a month 13, the second a date without a time; both must be refused, not rounded
  // or dropped.
  for (const char* due : {"2024-13-01T00:00:00Z", "2024-01-01"}) {
    const ProbeReply r = s.post("agent-service-orders", json{{"offering_id", s.offeringID}, {"request", "q"},
                                                             {"due_at", due}}.dump());
    EXPECT_EQ(r.status, 400) << due;
    EXPECT_EQ(r.body, errorBody("invalid due_at")) << due;
  }
  // These three refusals show the order of the checks. Offering "x" doesn't exist, but the missing
  // request is reported first; with a request the offering is looked up, and only with a real
  // offering does the unknown agent count.
  EXPECT_EQ(s.post("agent-service-orders", R"({"offering_id":"x"})").body,
            errorBody("offering_id and request are required"));
  EXPECT_EQ(s.post("agent-service-orders", R"({"offering_id":"x","request":"q"})").body,
            errorBody("agent service offering not found"));
  EXPECT_EQ(s.post("agent-service-orders",
                   json{{"offering_id", s.offeringID}, {"request", "q"}, {"external_agent_id", "nope"}}.dump())
                .body,
            errorBody("external agent not found"));
  // None of the refusals above may leave an order or a usage event behind.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM agent_service_orders"), 0);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM usage_events"), 0);

  const std::string sandbox = s.createdID("external-agents", {{"name", "Box"}});
  // The due time carries an offset and is stored in UTC: 03:04:05 on 2 January at +08:00 is
  // 19:04:05Z on 1 January. The agent is still a sandbox one, which is enough to be named on an
  // order.
  const json order = s.created("agent-service-orders", {{"offering_id", s.offeringID},
                                                        {"request", "three posts"},
                                                        {"buyer_name", "Ann"},
                                                        {"external_agent_id", sandbox},
                                                        {"due_at", "2030-01-02T03:04:05+08:00"}});
  EXPECT_EQ(order["status"], "queued");
  // The amount and the role come from the offering, since the request sent neither.
  EXPECT_EQ(order["amount_cents"], 900);
  EXPECT_EQ(order["role_id"], s.roleID);
  EXPECT_EQ(order["due_at"], "2030-01-01T19:04:05Z");
  EXPECT_FALSE(order.contains("completed_at"));
  const std::string id = order["id"];
  // Exactly one event with empty metadata: the order is counted when it is taken.
  EXPECT_EQ(s.usage(id), std::vector<std::string>{""});
  EXPECT_EQ(data(s.get("agent-service-orders"))[0].value("output", "<none>"), "");

  // A later price does not reach the order.
  ASSERT_EQ(s.patch("agent-offerings/" + s.offeringID, R"({"price_cents":100})").status, 200);
  // The amount was copied when the order was taken, so it stays 900 although the offering now
  // costs 100.
  EXPECT_EQ(data(s.get("agent-service-orders"))[0]["amount_cents"], 900);

  EXPECT_EQ(s.post("agent-service-orders/" + id + "/assign", "{}").body, errorBody("external_agent_id is required"));
  EXPECT_EQ(s.post("agent-service-orders/nope/assign", json{{"external_agent_id", sandbox}}.dump()).body,
            errorBody("agent service order not found"));
  // A second agent, so that the id read back below can only come from the assignment and not from
  // the order's creation.
  const std::string scout = s.createdID("external-agents", {{"name", "Scout"}});
  const ProbeReply r = s.post("agent-service-orders/" + id + "/assign", json{{"external_agent_id", scout}}.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(data(r)["status"], "assigned");
  EXPECT_EQ(data(r)["external_agent_id"], scout);
}

TEST(SaaSAgentOrderExecutionE2E, WithoutACallableAgentTheModelWritesTheDeliveryFromTheOrdersRole) {
  AgentServer s;
  ASSERT_TRUE(s.started);
  // The route would answer with success, so a call made by mistake shows up as a recorded request
  // and as other output.
  s.agents.route("POST", "/run", jsonReply(200, R"({"output":"agent"})"));
  const std::string plain = s.orderFor("");
  const std::string persona =
      s.createdID("persona-profiles",
                  {{"name", "Ava"}, {"style", "warm"}, {"expertise", "skin"}, {"boundaries", "no"}});
  // The order keeps the role it was taken with; the offering's persona is read now.
  const std::string otherRole = s.createdID("agent-roles", {{"name", "Editor"}});
  // Changed after the order was taken: role, persona and deliverables now differ from what the
  // offering held then, so the prompt below shows which of them the order kept.
  ASSERT_EQ(s.patch("agent-offerings/" + s.offeringID,
                    json{{"role_id", otherRole}, {"persona_id", persona}, {"deliverables", "3 posts"}}.dump())
                .status,
            200);

  const ProbeReply r = s.execute(plain);
  ASSERT_EQ(r.status, 200) << r.body;
  const json done = data(r);
  EXPECT_EQ(done["output"], "model delivery");
  EXPECT_EQ(done["status"], "completed");
  // Completion and the last update are one moment, written as the same value.
  EXPECT_EQ(done["completed_at"], done["updated_at"]);
  ASSERT_EQ(s.modelCalls(), 1u);
  const json chat = json::parse(s.vendor.requests().back().body);
  // The full prompt is compared, so any change of wording fails here. "Writer" is the order's own
  // role and not the offering's new "Editor", while the persona and "3 posts" come from the
  // patched offering. The offering has no description, and its line stays in with nothing after
  // the colon.
  EXPECT_EQ(chat["messages"][0]["content"],
            "You are OrbiLune's professional social media collaboration agent. Complete the requested delivery based "
            "on the service offering, role, persona, and user task.\n"
            "\n"
            "Service name: Copy pack\n"
            "Service description: \n"
            "Deliverables: 3 posts\n"
            "Role name: Writer\n"
            "Role responsibility: writes copy\n"
            "Persona name: Ava\n"
            "Persona style: warm\n"
            "Persona expertise: skin\n"
            "Persona boundaries: no\n"
            "User task: three posts\n"
            "\n"
            "Please output an execution conclusion, the directly deliverable body or plan, and recommended next steps. "
            "Keep it specific, actionable, and suitable for social media operations.");
  const auto metadata = s.usage(plain);
  ASSERT_EQ(metadata.size(), 2u);  // the order, then its execution
  const json meta = json::parse(metadata[1]);
  // The event names the model that the vendor was really asked for.
  EXPECT_EQ(meta["model"], chat["model"]);
  EXPECT_NE(meta.value("source", ""), "");
  EXPECT_NE(meta.value("routing_mode", ""), "external");

  // A sandbox agent and an agent without endpoint are never called.
  for (const std::string& agent : {s.agentAt(s.agents.baseUrl() + "/run", "sandbox"), s.agentAt("")}) {
    // The sandbox agent has a working endpoint on the allowed host, so its status alone holds the
    // call back; the other is active but has nowhere to be called.
    EXPECT_EQ(s.executedOutput(s.orderFor(agent)), "model delivery");
  }
  EXPECT_TRUE(s.agents.requests().empty());
}

TEST(SaaSAgentOrderExecutionE2E, AnAllowedAgentDeliversInItsReplyFormAndGetsTheToken) {
  AgentServer s;
  ASSERT_TRUE(s.started);
  // Four reply forms: a chat completion, a flat object of strings, an object with a number beside
  // the output, and no body at all.
  s.agents.route("POST", "/chat", jsonReply(200, R"({"choices":[{"message":{"content":"  done  "}}]})"));
  s.agents.route("POST", "/flat", jsonReply(200, R"({"output":"","result":" r "})"));
  s.agents.route("POST", "/mixed", jsonReply(200, R"({"output":"x","n":1})"));
  s.agents.route("POST", "/empty", FakeReply{.status = 204});
  const std::string base = s.agents.baseUrl();

  const std::string order = s.orderFor(s.agentAt(base + "/chat"));
  const ProbeReply r = s.execute(order);
  ASSERT_EQ(r.status, 200) << r.body;
  // The text is trimmed before it goes under the heading line with the agent's name.
  EXPECT_EQ(data(r)["output"], "[External Agent: N]\ndone");
  EXPECT_EQ(data(r)["status"], "completed");
  ASSERT_EQ(s.agents.requests().size(), 1u);
  const RecordedRequest sent = s.agents.requests()[0];
  EXPECT_EQ(sent.header("Authorization").value_or("<none>"), std::string("Bearer ") + kAgentToken);
  const json payload = json::parse(sent.body);
  EXPECT_EQ(payload["model"], "claude");
  EXPECT_EQ(payload["max_tokens"], 1200);
  EXPECT_EQ(payload["temperature"], 0.7);
  // The agent gets the buyer's request alone, as one user message, not the long prompt that the
  // model gets.
  EXPECT_EQ(payload["messages"], json::parse(R"([{"role":"user","content":"three posts"}])"));
  // Compared as text, so the order of the keys counts too. The model is empty because the server's
  // model was not asked.
  EXPECT_EQ(s.usage(order).back(),
            R"({"model":"","provider":"external-agent","routing_mode":"external","source":"external_agent"})");
  EXPECT_EQ(s.modelCalls(), 0u);

  // An empty "output" is passed over for "result", whose " r " is trimmed to "r".
  EXPECT_EQ(s.executedOutput(s.orderFor(s.agentAt(base + "/flat"))), "[External Agent: N]\nr");
  // With a number among its values the object is delivered whole, as JSON text, although "output"
  // holds a string.
  EXPECT_EQ(s.executedOutput(s.orderFor(s.agentAt(base + "/mixed"))),
            "[External Agent: N]\n" R"({"output":"x","n":1})");
  // A 204 without a body still counts as a delivery: the order completes with the bare heading and
  // doesn't fall to the model.
  EXPECT_EQ(s.executedOutput(s.orderFor(s.agentAt(base + "/empty"))), "[External Agent: N]\n");
  EXPECT_EQ(s.modelCalls(), 0u);
  // The token never reaches the log.
  for (const std::string& line : s.process().stdoutLines()) {
    EXPECT_EQ(line.find(kAgentToken), std::string::npos) << line;
  }
  EXPECT_EQ(s.process().stderrText().find(kAgentToken), std::string::npos);
}

TEST(SaaSAgentOrderExecutionE2E, AFailingOrRedirectingAgentLeavesTheDeliveryToTheModel) {
  AgentServer s;
  ASSERT_TRUE(s.started);
  // A 500 carries a JSON body too, which must not be taken for a delivery.
  s.agents.route("POST", "/broken", jsonReply(500, R"({"error":"boom"})"));
  s.agents.route("POST", "/moved", FakeReply{.status = 302, .headers = {{"Location", "/target"}}, .body = "moved"});
  s.agents.route("POST", "/target", jsonReply(200, R"({"output":"followed"})"));
  for (const char* path : {"/broken", "/moved"}) {
    const std::string output = s.executedOutput(s.orderFor(s.agentAt(s.agents.baseUrl() + path)));
    EXPECT_EQ(output, "model delivery") << path;
  }
  std::vector<std::string> paths;
  for (const auto& r : s.agents.requests()) paths.push_back(r.path);
  // The exact list shows two things: "/target" was not asked, so the redirect wasn't followed, and
  // "/broken" was asked once, with no second try.
  EXPECT_EQ(paths, (std::vector<std::string>{"/broken", "/moved"}));
  EXPECT_EQ(s.modelCalls(), 2u);
}

TEST(SaaSAgentOrderExecutionE2E, AnUnlistedPrivateOrLinkLocalEndpointIsNeverReached) {
  // The allow-list names another host, so the fake on loopback is now an endpoint the operator
  // didn't list.
  AgentServer s("agents.example");
  ASSERT_TRUE(s.started);
  s.agents.route("POST", "/run", jsonReply(200, R"({"output":"agent"})"));
  for (const std::string& endpoint : {s.agents.baseUrl() + "/run", std::string("http://169.254.169.254/latest")}) {
    // The order still completes, as the model takes over when an endpoint may not be called.
    EXPECT_EQ(s.executedOutput(s.orderFor(s.agentAt(endpoint))), "model delivery") << endpoint;
  }
  EXPECT_TRUE(s.agents.requests().empty());
  EXPECT_EQ(s.modelCalls(), 2u);
}

TEST(SaaSAgentOrderExecutionE2E, WithoutTheVariableTheConfiguredTokenIsSentAndAPlainOneIsWarnedOf) {
  struct Case {
    const char* token;
    const char* warning;
    const char* sent;  // the Authorization header the agent gets
  };
  // The plain token is warned of but sent. The second has the form of a sealed value and can't be
  // unsealed: it must not go out as it stands, so the agent is called without an Authorization
  // header.
  for (const Case& c : {Case{"plain-token", "external_agents.token is stored in plain text in config.yaml; seal it or "
                                            "set ORBILUNE_EXTERNAL_AGENT_TOKEN",
                             "Bearer plain-token"},
                        Case{"sealed:v1:not-a-sealed-value",
                             "sealed external_agents.token could not be unsealed; no token is sent", "<none>"}}) {
    // The token line is indented by two spaces to land inside external_agents. A server is built
    // for each case, since the token is part of the configuration it starts with.
    AgentServer s("127.0.0.1", std::string("  token: \"") + c.token + "\"\n", deadGatewayOptions());
    ASSERT_TRUE(s.started);
    // Waits for the message because the server is another process, whose log lines may arrive a
    // little after it has started.
    EXPECT_TRUE(s.process().waitForMessage(c.warning)) << c.token;
    s.agents.route("POST", "/run", jsonReply(200, R"({"output":"ok"})"));
    // Both cases deliver: a token that can't be unsealed doesn't stop the call.
    EXPECT_EQ(s.executedOutput(s.orderFor(s.agentAt(s.agents.baseUrl() + "/run"))), "[External Agent: N]\nok");
    ASSERT_EQ(s.agents.requests().size(), 1u);
    EXPECT_EQ(s.agents.requests()[0].header("Authorization").value_or("<none>"), c.sent) << c.token;
  }
}

}  // namespace
}  // namespace orbilune::testing
