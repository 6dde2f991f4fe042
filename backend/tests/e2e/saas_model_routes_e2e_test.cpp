// The model route table through the real binary: the built-in table, a
// configured one, and the access check in front of both.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "tests/e2e/workspace_server.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

// Each test starts a server with its own YAML and reads the table of ws-1 over HTTP; no chat is
// sent. A query may name a task type, and the answer holds the selected route, the candidates in
// order and the capabilities of the whole table. The default model set here is the one the
// built-in text route reports.
constexpr const char* kServerModel = "llm:\n  provider: openai\n  default_model: server-model\n";

// A started server with the owner of ws-1 signed in.
class RoutesServer : public SignedInServer {
 public:
  explicit RoutesServer(const std::string& extraYaml) : SignedInServer(extraYaml, deadGatewayOptions()) {}

  // The default token is the owner's. It is a parameter so that the access test can send an empty
  // or unknown one.
  ProbeReply routes(const std::string& query = "", const std::string& token = std::string(64, 'a')) const {
    return probe().get("/api/saas/workspaces/ws-1/model-routes" + query, bearer(token));
  }
};

// The data of an answer that must be a 200.
json okData(const ProbeReply& r) {
  EXPECT_EQ(r.status, 200) << r.body;
  return data(r);
}

TEST(SaaSModelRoutesE2E, TheBuiltInTableOffersItsTextRouteAndMatchesTaskTypesAsWritten) {
  RoutesServer s(kServerModel);
  ASSERT_TRUE(s.started);
  const std::string textRoute =
      R"({"ID":"default-text","Provider":"orbilune","Model":"server-model",)"
      R"("Capabilities":["text","copywriting","planning","comment_reply"],"Priority":100,"CostTier":"standard",)"
      R"("Status":"active"})";
  const std::string capabilities = R"(["comment_reply","copywriting","planning","text"])";
  // Compared as text, so key order and the difference between null and an empty list are pinned
  // too.
  EXPECT_EQ(s.routes().body, R"({"data":{"task_type":"","selected":)" + textRoute + R"(,"candidates":[)" +
                                 textRoute + R"(],"capabilities":)" + capabilities + "}}");

  // A cover has no route of its own here (the placeholders are planned).
  const std::string emptyRoute =
      R"({"ID":"","Provider":"","Model":"","Capabilities":null,"Priority":0,"CostTier":"","Status":""})";
  // The task type is trimmed before use. With no match the selected route is a blank one and the
  // candidates are null, while the capabilities still cover the whole table.
  EXPECT_EQ(s.routes("?task_type=%20cover%20").body, R"({"data":{"task_type":"cover","selected":)" + emptyRoute +
                                                         R"(,"candidates":null,"capabilities":)" + capabilities + "}}");

  // The answer repeats the task type as sent, but matching ignores case.
  const json copy = okData(s.routes("?task_type=Copywriting"));
  EXPECT_EQ(copy["task_type"], "Copywriting");
  ASSERT_EQ(copy["candidates"].size(), 1u);
  EXPECT_EQ(copy["selected"]["ID"], "default-text");
  // No synonyms on this route: "post" is copywriting only for generation.
  EXPECT_TRUE(okData(s.routes("?task_type=post"))["candidates"].is_null());
}

TEST(SaaSModelRoutesE2E, AConfiguredTableIsUsedSwitchedOffOrNotWithItsActiveRoutesByPriority) {
  // Although enabled is false, this table is the one answered. A route without a status counts as
  // active, and "Active " is accepted despite its capital and trailing space.
  RoutesServer s(std::string(kServerModel) + R"(model_router:
  enabled: false
  default_text: never-used
  models:
    - id: low
      provider: claude
      model: m-low
      capabilities: [" text ", copywriting]
      priority: 1
      cost_tier: standard
      status: "Active "
    - id: bare
      provider: claude
      model: m-bare
    - id: pending
      provider: Pending
      model: m-pending
      capabilities: [text, image]
      priority: 50
      cost_tier: premium
    - id: planned
      provider: claude
      model: m-planned
      capabilities: [video]
      priority: 99
      status: planned
)");
  ASSERT_TRUE(s.started);
  const json all = okData(s.routes());
  std::vector<std::string> order;
  for (const auto& r : all["candidates"]) order.push_back(r["ID"]);
  // Highest priority first: 50, then 1, then the route that sets none. The one with 99 is missing
  // because it is planned.
  EXPECT_EQ(order, (std::vector<std::string>{"pending", "low", "bare"}));
  EXPECT_EQ(all["selected"]["Provider"], "Pending");
  EXPECT_EQ(all["candidates"][1]["Capabilities"], json::parse(R"([" text ","copywriting"])"));
  EXPECT_EQ(all["candidates"][1]["Status"], "Active ");
  EXPECT_TRUE(all["candidates"][2]["Capabilities"].is_null());
  // Gathered from the active routes, trimmed, sorted and without duplicates: text is offered twice
  // but listed once, and video belongs only to the planned route.
  EXPECT_EQ(all["capabilities"], json::parse(R"(["copywriting","image","text"])"));

  const json text = okData(s.routes("?task_type=TEXT"));
  // Matches pending and also low, whose capability is written with spaces around it; bare offers
  // none.
  EXPECT_EQ(text["candidates"].size(), 2u);
  EXPECT_TRUE(okData(s.routes("?task_type=video"))["candidates"].is_null());
}

TEST(SaaSModelRoutesE2E, OnlyASignedInMemberSeesTheTable) {
  RoutesServer s(kServerModel);
  ASSERT_TRUE(s.started);
  const ProbeReply anonymous = s.routes("", "");
  EXPECT_EQ(anonymous.status, 401);
  EXPECT_EQ(anonymous.body, R"({"message":"authentication required"})");
  const ProbeReply wrong = s.routes("", "not-a-token");
  EXPECT_EQ(wrong.status, 401);
}

}  // namespace
}  // namespace orbilune::testing
