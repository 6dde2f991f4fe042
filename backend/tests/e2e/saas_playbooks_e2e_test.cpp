// Playbooks, playbook runs, playbook execution and the delivery bootstrap
// through the real binary: members seeded into the running server's
// database, the server's model a fake vendor on loopback.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/golden_answer.h"
#include "tests/e2e/workspace_server.h"
#include "tests/harness/db_view.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

// A started server whose model is the fake vendor, with the owner of ws-1
// and a member of ws-2 signed in.
class PlaybookServer : public FakeChatVendor, public SignedInServer {
 public:
  // The vendor base is built before the server, so llmYaml can be called on it while the server's
  // settings are prepared. The spaces and newline around the reply let the execution test see the
  // output trimmed.
  PlaybookServer()
      : FakeChatVendor("  the summary \n"), SignedInServer(llmYaml("server-model"), deadGatewayOptions()) {
    // Seeding needs a running server's database. When the start failed, other stays default-made,
    // and the tests stop at their own ASSERT on started before using it.
    if (started) {
      other = seedSignedInMember(seed(), {.userID = "user-2", .workspaceID = "ws-2", .token = "token-of-user-2"});
    }
  }

  // Requests on ws-1 as its owner, or on ws-2 as its member.
  using SignedInServer::post;
  // A null member means the owner. The workspace in the path and the token come from the same
  // member, so this overload cannot make a cross-workspace request; send does that. The
  // using-declaration above keeps the base class's two-argument post visible next to it.
  ProbeReply post(const std::string& rest, const std::string& body, const SeededMember* as) const {
    const SeededMember& m = as ? *as : owner;
    return probe().post(path(m.workspaceID, rest), body, bearer(m.token));
  }
  // A request on ws-1 signed with token ("": unsigned).
  ProbeReply send(const std::string& method, const std::string& rest, const std::string& token,
                  const std::string& body) const {
    const HeaderList h = token.empty() ? HeaderList{} : bearer(token);
    // The local variable hides the method of the same name, hence the explicit this-> in its
    // initializer.
    const HttpProbe probe = this->probe();
    if (method == "GET") return probe.get(path("ws-1", rest), h);
    if (method == "PATCH") return probe.patch(path("ws-1", rest), body, h);
    // Whatever is neither GET nor PATCH goes out as POST, so another method name would silently
    // test the wrong thing. GET drops the body.
    return probe.post(path("ws-1", rest), body, h);
  }
  // The prompts the vendor got, in order.
  std::vector<std::string> prompts() const {
    std::vector<std::string> out;
    for (const auto& r : vendor.requests()) {
      const json body = json::parse(r.body, nullptr, false);
      // Takes the last message of each request, which is where the tests expect the filled prompt.
      out.push_back(body["messages"].back()["content"]);
    }
    return out;
  }
  // Rows of the tables bootstrap may touch, and those it must not.
  std::vector<int64_t> counts() const {
    std::vector<int64_t> out;
    // The order matters to the callers, which compare with plain lists of numbers: the first three
    // tables are those bootstrap writes, the last four must stay at zero. {1, 1, 1, 0, 0, 0, 0}
    // therefore means one brand, one plan and one playbook. Rows of every workspace are counted.
    for (const char* t : {"brands", "content_plans", "playbooks", "content_assets", "leads", "playbook_runs",
                          "usage_events"}) {
      out.push_back(count(std::string("SELECT COUNT(*) FROM ") + t));
    }
    return out;
  }

  SeededMember other;
};

// Creates a record through its route, as the owner unless a member is given. A refusal is recorded
// as a failure, with the route and body in the message, and yields an empty object.
json created(const PlaybookServer& s, const std::string& rest, const std::string& body,
             const SeededMember* as = nullptr) {
  const ProbeReply r = s.post(rest, body, as);
  EXPECT_EQ(r.status, 201) << rest << ": " << r.body;
  return r.status == 201 ? data(r) : json::object();
}

TEST(SaaSPlaybooksE2E, APlaybookNeedsNameAndStepsStartsActiveAndAPatchClearsItsScenario) {
  PlaybookServer s;
  ASSERT_TRUE(s.started);
  // Either field missing gives the same message, so the error does not tell which one was left
  // out.
  for (const char* body : {R"({"name":"N"})", R"({"steps":"S"})", "{}"}) {
    const ProbeReply r = s.post("playbooks", body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(errorOf(r), "name and steps are required") << body;
  }
  // Valid JSON that is not an object is refused as well.
  EXPECT_EQ(s.post("playbooks", "[1]").status, 400);

  const json pb = created(s, "playbooks", R"({"name":"N","scenario":"when","steps":"1. a\n2. b"})");
  EXPECT_EQ(pb["status"], "active");
  EXPECT_EQ(pb["workspace_id"], "ws-1");
  EXPECT_EQ(pb["steps"], "1. a\n2. b");
  const std::string id = pb["id"];

  // This one body shows two rules: an empty status keeps the stored "active", while a scenario
  // that is left out is cleared. A caller that patches only the status must send the scenario
  // again to keep it.
  ProbeReply r = s.patch("playbooks/" + id, R"({"status":""})");
  ASSERT_EQ(r.status, 200) << r.body;
  const json patched = data(r);
  EXPECT_EQ(patched["scenario"], "");
  EXPECT_EQ(patched["name"], "N");
  EXPECT_EQ(patched["steps"], "1. a\n2. b");
  EXPECT_EQ(patched["status"], "active");
  EXPECT_EQ(s.column("SELECT scenario FROM playbooks"), std::vector<std::string>{""});

  // Another workspace's playbook is not found, before its malformed body is read.
  const json theirs = created(s, "playbooks", R"({"name":"T","steps":"S"})", &s.other);
  r = s.patch("playbooks/" + theirs["id"].get<std::string>(), "{not json");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(errorOf(r), "playbook not found");
  // The same malformed body on the caller's own playbook gives 400, which shows that the 404 above
  // came from the lookup and not from the body.
  r = s.patch("playbooks/" + id, "{not json");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(errorOf(r), "invalid request body");

  // Two playbooks exist by now, but the one in ws-2 must not be listed here.
  const json list = data(s.get("playbooks"));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], id);

  // Every route of this file checks membership first: no token is 401, another workspace's member 403.
  for (const auto& [method, rest] : std::vector<std::pair<std::string, std::string>>{
           {"GET", "playbooks"}, {"POST", "playbooks"}, {"PATCH", "playbooks/" + id},
           {"GET", "playbook-runs"}, {"POST", "playbook-runs"}, {"PATCH", "playbook-runs/r"},
           {"POST", "playbook-runs/execute"}, {"POST", "delivery-bootstrap"}}) {
    EXPECT_EQ(s.send(method, rest, "", "").status, 401) << method << " " << rest;
    // The token is valid but belongs to a member of ws-2, while send always addresses ws-1, so the
    // answer is 403 and not 401. The ids in these paths need not exist, as membership is decided
    // before they are looked up.
    EXPECT_EQ(s.send(method, rest, s.other.token, "{}").status, 403) << method << " " << rest;
  }
  // Still the one playbook from the start: the refused POST requests stored nothing.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM playbooks WHERE workspace_id = 'ws-1'"), 1);
}

TEST(SaaSPlaybooksE2E, ARunIsByTheFounderAndCompletedAtItsStartUnlessItSaysOtherwise) {
  PlaybookServer s;
  ASSERT_TRUE(s.started);
  ProbeReply r = s.post("playbook-runs", R"({"operator":"me"})");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(errorOf(r), "playbook_id is required");

  // The playbook is never looked up.
  const json done = created(s, "playbook-runs", R"({"playbook_id":"x"})");
  EXPECT_EQ(done["operator"], "founder");
  EXPECT_EQ(done["status"], "completed");
  ASSERT_TRUE(done.contains("completed_at")) << done;
  // The completion time equals the start because the run is recorded as already finished. Together
  // with the next check, all three times are the same instant.
  EXPECT_EQ(done["completed_at"], done["started_at"]);
  EXPECT_EQ(done["started_at"], done["created_at"]);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM playbook_runs WHERE completed_at = started_at"), 1);

  // Any status given replaces the default "completed", and a run created as "running" has no
  // completion time.
  const json running = created(s, "playbook-runs",
                               R"({"playbook_id":"y","operator":"ann","input":"in","output":"out","review":"ok",)"
                               R"("status":"running"})");
  EXPECT_FALSE(running.contains("completed_at")) << running;
  EXPECT_EQ(running["operator"], "ann");
  const std::string id = running["id"];
  // Changing the status to "completed" later does not stamp completed_at. Only creating a run as
  // completed sets it, so a completed run may lack the time.
  r = s.patch("playbook-runs/" + id, R"({"status":"completed"})");
  ASSERT_EQ(r.status, 200) << r.body;
  const json patched = data(r);
  EXPECT_EQ(patched["status"], "completed");
  EXPECT_FALSE(patched.contains("completed_at")) << patched;
  EXPECT_EQ(patched["started_at"], running["started_at"]);
  // Leaving the review out clears it; leaving the output out keeps it.
  EXPECT_EQ(patched["review"], "");
  EXPECT_EQ(patched["output"], "out");
  EXPECT_EQ(patched["input"], "in");
  // Checks the stored row behind the answer. SQLite gives 1 for a true IS NULL, so "|out|1" reads
  // as an empty review, the kept output and no completion time.
  EXPECT_EQ(s.column("SELECT review || '|' || output || '|' || (completed_at IS NULL) FROM playbook_runs WHERE id = '" +
                     id + "'"),
            std::vector<std::string>{"|out|1"});
  // Recording a run by hand is not metered; the usage events come from executions.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM usage_events"), 0);

  // "execute" has no PATCH of its own: it is a run id, and no run has it.
  r = s.patch("playbook-runs/execute", R"({"status":"x"})");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(errorOf(r), "playbook run not found");
  r = s.patch("playbook-runs/" + id, "[");
  EXPECT_EQ(errorOf(r), "invalid request body");
}

TEST(SaaSPlaybooksE2E, TheRunListIsNewestStartFirstAndFiltersByPlaybook) {
  PlaybookServer s;
  ASSERT_TRUE(s.started);
  created(s, "playbook-runs", R"({"playbook_id":"a","input":"1"})");
  created(s, "playbook-runs", R"({"playbook_id":"b","input":"2"})");
  created(s, "playbook-runs", R"({"playbook_id":"a","input":"3"})");
  // Belongs to the other workspace and must not show up in any of the lists below.
  created(s, "playbook-runs", R"({"playbook_id":"a","input":"theirs"})", &s.other);
  // The list goes by the start, not the creation: run "1" restarted later lists first.
  s.seed().exec("UPDATE playbook_runs SET started_at = started_at + 1000 WHERE input = ?", {"1"});
  // The input text serves as a label for each run, and the order of the answer is kept, so the
  // comparisons check both filter and sorting.
  auto inputs = [&](const std::string& rest) {
    std::vector<std::string> out;
    for (const json& run : data(s.get(rest))) out.push_back(run["input"]);
    return out;
  };
  // Run "1" leads because its start was moved 1000 seconds on. Runs "3" and "2" may share a
  // second, and then the later insert comes first.
  EXPECT_EQ(inputs("playbook-runs"), (std::vector<std::string>{"1", "3", "2"}));
  EXPECT_EQ(inputs("playbook-runs?playbook_id=a"), (std::vector<std::string>{"1", "3"}));
  // An empty filter value means no filter, unlike an id that no run has, which gives an empty
  // list.
  EXPECT_EQ(inputs("playbook-runs?playbook_id="), (std::vector<std::string>{"1", "3", "2"}));
  EXPECT_TRUE(inputs("playbook-runs?playbook_id=none").empty());
}

// Builds the full prompt expected for the playbook that the execution test creates, so its name,
// scenario and steps must stay equal to the ones in that test. The operator and the input are the
// parts that vary between executions.
std::string prompt(const std::string& shownOperator, const std::string& input) {
  return "You are OrbiLune's social media SOP execution agent. Run the workflow from the playbook and input, then "
         "produce an actionable result.\n\n"
         "SOP name: Launch\nScenario: new shop\nSteps: 1. post\n2. reply\nOperator: " +
         shownOperator + "\nInput: " + input +
         "\n\nPlease output an execution summary, step-by-step results, risks or gaps, and next actions.";
}

TEST(SaaSPlaybooksE2E, AnExecutionShowsTheRolesNameInThePromptAndStoresACompletedRunOfTheOperator) {
  PlaybookServer s;
  ASSERT_TRUE(s.started);
  const std::string pb =
      created(s, "playbooks", R"({"name":"Launch","scenario":"new shop","steps":"1. post\n2. reply"})")["id"];
  // The name "R" differs from the default operator "founder", so the prompt shows which of the two
  // was used.
  const std::string role = created(s, "agent-roles", R"({"name":"R"})")["id"];

  ProbeReply r = s.post("playbook-runs/execute", R"({"input":"spring sale"})");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(errorOf(r), "playbook_id is required");
  r = s.post("playbook-runs/execute", R"({"playbook_id":"nope"})");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(errorOf(r), "playbook not found");
  // A playbook in another workspace gives the same answer as one that does not exist, so its
  // existence is not revealed.
  const std::string theirs = created(s, "playbooks", R"({"name":"T","steps":"S"})", &s.other)["id"];
  r = s.post("playbook-runs/execute", R"({"playbook_id":")" + theirs + R"("})");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(errorOf(r), "playbook not found");
  // None of the refused requests reached the model.
  EXPECT_TRUE(s.prompts().empty());

  r = s.post("playbook-runs/execute",
             R"({"playbook_id":")" + pb + R"(","role_id":")" + role + R"(","input":"spring sale"})");
  ASSERT_EQ(r.status, 201) << r.body;
  const json run = data(r);
  // The role changes only the name shown in the prompt. The stored operator is still the default,
  // because the request gave none.
  EXPECT_EQ(run["operator"], "founder");
  EXPECT_EQ(run["status"], "completed");
  // The vendor's reply was "  the summary \n"; it is stored without the surrounding whitespace.
  EXPECT_EQ(run["output"], "the summary");
  EXPECT_EQ(run["input"], "spring sale");
  EXPECT_EQ(run["review"], "");
  EXPECT_EQ(run["playbook_id"], pb);
  EXPECT_EQ(run["completed_at"], run["started_at"]);
  ASSERT_EQ(s.prompts().size(), 1u);
  // The role's name takes the operator's place in the prompt, although the run itself says
  // "founder".
  EXPECT_EQ(s.prompts()[0], prompt("R", "spring sale"));

  // A role that is not found leaves the operator in the prompt; the operator given is kept.
  r = s.post("playbook-runs/execute", R"({"playbook_id":")" + pb + R"(","role_id":"ghost","operator":"ann"})");
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(data(r)["operator"], "ann");
  ASSERT_EQ(s.prompts().size(), 2u);
  // A missing input is not an error: the prompt keeps its Input line with nothing after it.
  EXPECT_EQ(s.prompts()[1], prompt("ann", ""));

  // One usage event per execution, of the run, described as the route table chose.
  EXPECT_EQ(s.column("SELECT event_type || '|' || quantity || '|' || reference_id || '|' || metadata "
                     "FROM usage_events ORDER BY rowid LIMIT 1"),
            std::vector<std::string>{"ai_execution|1|" + run["id"].get<std::string>() +
                                     R"(|{"model":"server-model","provider":"orbilune","routing_mode":"router",)"
                                     R"("source":"model_router:default-text:global_fallback"})"});
  // Two executions succeeded and the three refused ones left neither a usage event nor a run.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM usage_events"), 2);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM playbook_runs"), 2);
}

// Has every required field and pads some values with spaces, so the tests can see the stored
// records trimmed. The lead fields are needed for the form to pass, although no lead is made from
// them.
constexpr const char* kFullForm =
    R"({"brand_name":"  Acme ","platform":"xhs","brand_positioning":"warm","brand_audience":"parents",)"
    R"("plan_title":" Week 1 ","plan_goal":"reach","playbook_name":"Launch ","playbook_steps":"1. post",)"
    R"("playbook_scenario":" new shop ","lead_nickname":"Li","lead_context":"asked","service_offer":"audit",)"
    R"("lead_channel":" dm ","lead_intent_level":" high "})";

TEST(SaaSDeliveryBootstrapE2E, MissingFieldsAreNamedInOrderAfterTrimming) {
  PlaybookServer s;
  ASSERT_TRUE(s.started);
  // An empty body is read like an empty object: the answer lists the missing fields and does not
  // call the body invalid.
  ProbeReply r = s.post("delivery-bootstrap", "");
  EXPECT_EQ(r.status, 400);
  const std::string all =
      "missing required fields: brand_name, platform, brand_positioning, brand_audience, plan_title, plan_goal, "
      "playbook_name, playbook_steps, lead_nickname, lead_context, service_offer";
  EXPECT_EQ(errorOf(r), all);
  EXPECT_EQ(errorOf(s.post("delivery-bootstrap", "{}")), all);

  // Blanks three fields in three ways: spaces, a tab and an empty string. All count as missing,
  // and the message names them in the order of the form, not in the order they were blanked.
  json form = json::parse(kFullForm);
  form["platform"] = "   ";
  form["lead_context"] = "\t";
  form["service_offer"] = "";
  r = s.post("delivery-bootstrap", form.dump());
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(errorOf(r), "missing required fields: platform, lead_context, service_offer");
  // A value of the wrong type is reported before any missing field, although ten others are
  // missing here too.
  r = s.post("delivery-bootstrap", R"({"brand_name":1})");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(errorOf(r), "invalid request body");
  // The fields are checked before anything is written, so a refused form leaves no half-made set
  // behind.
  EXPECT_EQ(s.counts(), (std::vector<int64_t>{0, 0, 0, 0, 0, 0, 0}));
}

TEST(SaaSDeliveryBootstrapE2E, TheSameFormTwiceFindsWhatTheFirstMadeAndCreatesNothing) {
  PlaybookServer s;
  ASSERT_TRUE(s.started);
  ProbeReply r = s.post("delivery-bootstrap", kFullForm);
  ASSERT_EQ(r.status, 201) << r.body;
  // Compares the whole answer with a stored golden transcript, which catches changes in fields
  // that the checks below do not name.
  GoldenTranscript bytes;
  bytes.record("POST", "delivery-bootstrap", kFullForm, r);
  expectGolden("delivery_bootstrap", bytes);
  const json first = data(r);
  EXPECT_EQ(first["brand"]["name"], "Acme");
  EXPECT_EQ(first["brand"]["platform"], "xhs");
  EXPECT_EQ(first["brand"]["positioning"], "warm");
  EXPECT_EQ(first["brand"]["audience"], "parents");
  const json plan = first["plan"];
  // The plan hangs on the brand made by the same request, so the brand has to exist before the
  // plan is stored.
  EXPECT_EQ(plan["brand_id"], first["brand"]["id"]);
  EXPECT_EQ(plan["title"], "Week 1");
  // The form has no field for the source, status or content type; these are values the bootstrap
  // sets itself.
  EXPECT_EQ(plan["source"], "ai");
  EXPECT_EQ(plan["status"], "active");
  EXPECT_EQ(plan["content_type"], "post");
  // The form's platform goes to the brand only. The plan's own platform stays empty.
  EXPECT_EQ(plan["platform"], "");
  EXPECT_EQ(plan["goal"], "reach");
  EXPECT_EQ(plan["assignee_role_id"], "");
  EXPECT_FALSE(plan.contains("scheduled_at"));
  EXPECT_EQ(first["playbook"]["name"], "Launch");
  EXPECT_EQ(first["playbook"]["scenario"], "new shop");
  EXPECT_EQ(first["playbook"]["status"], "active");
  // No lead, asset, run or usage.
  EXPECT_EQ(s.counts(), (std::vector<int64_t>{1, 1, 1, 0, 0, 0, 0}));

  // The second request answers 201 too, so the status does not tell a caller whether anything was
  // created. The ids and the counts do.
  r = s.post("delivery-bootstrap", kFullForm);
  ASSERT_EQ(r.status, 201) << r.body;
  const json second = data(r);
  for (const char* key : {"brand", "plan", "playbook"}) EXPECT_EQ(second[key]["id"], first[key]["id"]) << key;
  EXPECT_EQ(s.counts(), (std::vector<int64_t>{1, 1, 1, 0, 0, 0, 0}));
}

TEST(SaaSDeliveryBootstrapE2E, NamesMatchTrimmedAndCaseSensitiveAndFoundRecordsStayAsStored) {
  PlaybookServer s;
  ASSERT_TRUE(s.started);
  // The brand route stores the name with its spaces, which gives the bootstrap a name that matches
  // only once it is trimmed.
  const json stored = created(s, "brands", R"({"name":" B ","platform":"douyin","positioning":"bold"})");
  const json otherBrand = created(s, "brands", R"({"name":"Other","platform":"x"})");
  // Has the title the form will ask for but belongs to another brand, so a lookup by title alone
  // would wrongly reuse it.
  const json foreignPlan = created(s, "content-plans", R"({"brand_id":")" + otherBrand["id"].get<std::string>() +
                                                            R"(","title":"Week 1","platform":"x"})");
  // Matches the form's playbook name after trimming but has other steps, so an overwrite would
  // show.
  const json playbook = created(s, "playbooks", R"({"name":" Launch","steps":"old steps"})");
  // Taken after the setup so that the final check measures only what the bootstrap requests add.
  const int64_t usageBefore = s.count("SELECT COUNT(*) FROM usage_events");

  json form = json::parse(kFullForm);
  form["brand_name"] = "B";
  ProbeReply r = s.post("delivery-bootstrap", form.dump());
  ASSERT_EQ(r.status, 201) << r.body;
  json out = data(r);
  // The stored " B " is the brand, unchanged; the plan of another brand is not reused; the playbook is.
  EXPECT_EQ(out["brand"], stored);
  EXPECT_NE(out["plan"]["id"], foreignPlan["id"]);
  EXPECT_EQ(out["plan"]["brand_id"], stored["id"]);
  // Compares the whole record: the playbook keeps "old steps" and its padded name, and the form's
  // steps are ignored.
  EXPECT_EQ(out["playbook"], playbook);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM brands"), 2);
  // The foreign plan and the new one under " B ": titles are matched within a brand.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM content_plans"), 2);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM playbooks"), 1);

  // Differs from the stored name only in case, and so makes a brand of its own, which takes its
  // platform from the form.
  form["brand_name"] = "b";
  r = s.post("delivery-bootstrap", form.dump());
  ASSERT_EQ(r.status, 201) << r.body;
  out = data(r);
  EXPECT_NE(out["brand"]["id"], stored["id"]);
  EXPECT_EQ(out["brand"]["name"], "b");
  EXPECT_EQ(out["brand"]["platform"], "xhs");
  // A playbook is the workspace's, whatever the brand.
  EXPECT_EQ(out["playbook"]["id"], playbook["id"]);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM brands"), 3);
  // The new brand "b" gets a plan of its own, although "Week 1" already exists under two other
  // brands.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM content_plans"), 3);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM usage_events"), usageBefore);

  // Only members reach it.
  r = s.post("delivery-bootstrap", kFullForm, &s.other);
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(data(r)["brand"]["workspace_id"], "ws-2");
  // The same form sent from ws-2 made its records there and left the three brands of ws-1 as they
  // were.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM brands WHERE workspace_id = 'ws-1'"), 3);
}

}  // namespace
}  // namespace orbilune::testing
