// The workspace API's frame, billing and model binding through the real
// binary: members seeded into the database of the running server, requests
// signed with their known tokens.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/workspace_server.h"
#include "tests/harness/db_view.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

// A started server with the owner of workspace ws-1 signed in.
class WorkspaceServer : public SignedInServer {
 public:
  // Every test here runs with deadGatewayOptions(), and extraYaml is how one binding test adds an
  // llm block that holds a key. It is taken by value and moved on, so a literal can be passed
  // straight in.
  explicit WorkspaceServer(std::string extraYaml = "") : SignedInServer(std::move(extraYaml), deadGatewayOptions()) {}

  // Requests on ws-1 signed with token.
  ProbeReply get(const std::string& rest, const std::string& token) const {
    // The workspace is always the owner's and only the token varies, so one route can be asked as
    // owner, editor or admin. Requests on another workspace have to go through probe() and path()
    // directly.
    return probe().get(path(owner.workspaceID, rest), bearer(token));
  }
  ProbeReply patch(const std::string& rest, const std::string& body, const std::string& token) const {
    return probe().patch(path(owner.workspaceID, rest), body, bearer(token));
  }
  // A second member of ws-1 with this role; its token.
  std::string member(const std::string& userID, const std::string& role) {
    // The role is seeded exactly as given, blanks and capitals included, which the gateway admin
    // test relies on for " admin " and "Admin". The token follows from the id, so user-e gets
    // token-of-user-e. createWorkspace is false because the owner's sign-in already made ws-1.
    return seedSignedInMember(seed(), {.userID = userID,
                                       .role = role,
                                       .token = "token-of-" + userID,
                                       .createWorkspace = false})
        .token;
  }
};

// Binary mode keeps the bytes as they are on disk, so a search covers the raw database pages. A
// file that cannot be opened reads as an empty string and would pass any "not found" check, so
// callers must test for existence first.
std::string fileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SaaSBillingE2E, TheFirstSummaryIsTheStarterPlanAndTheNextShowsTheSameSubscription) {
  WorkspaceServer ws;
  ASSERT_TRUE(ws.started);
  // The test writes no subscription itself; the first GET has to answer with one already in place.
  const ProbeReply first = ws.get("billing", ws.owner.token);
  ASSERT_EQ(first.status, 200) << first.body;
  const json d = data(first);
  EXPECT_EQ(d["subscription"]["plan"], "starter");
  EXPECT_EQ(d["subscription"]["workspace_id"], "ws-1");
  EXPECT_EQ(d["subscription"]["monthly_price"], 0);
  // Whole objects are compared, in any key order, so an extra or missing limit fails as well as a
  // wrong number.
  EXPECT_EQ(d["limits"], json::parse(R"({"ai_execution":100,"content_plan":30,"lead":200})"));
  // Types without a single event are listed as 0, not left out.
  EXPECT_EQ(d["usage"], json::parse(R"({"ai_execution":0,"content_plan":0,"lead":0})"));
  // Times are whole-second UTC RFC 3339.
  EXPECT_TRUE(d["subscription"]["current_period_start"].get<std::string>().ends_with("Z"));

  const ProbeReply second = ws.get("billing", ws.owner.token);
  ASSERT_EQ(second.status, 200) << second.body;
  // A summary that made a new subscription on each read would show a new id here, so equal ids and
  // equal starts prove that the first one was stored.
  EXPECT_EQ(data(second)["subscription"]["id"], d["subscription"]["id"]);
  EXPECT_EQ(data(second)["subscription"]["current_period_start"], d["subscription"]["current_period_start"]);
  EXPECT_EQ(ws.stop(), 0);
}

TEST(SaaSBillingE2E, UsageAtThePeriodsStartCountsAndAtItsEndDoesNot) {
  WorkspaceServer ws;
  ASSERT_TRUE(ws.started);
  // This read brings the subscription into being. Without its row the two at(0) calls below would
  // throw on an empty column.
  ASSERT_EQ(ws.get("billing", ws.owner.token).status, 200);
  std::string start, end;
  {
    // The block closes this view before the events are written and the server is asked again.
    DbView db(ws.dbFile());
    start = db.column("SELECT current_period_start FROM subscriptions WHERE workspace_id = 'ws-1'").at(0);
    end = db.column("SELECT current_period_end FROM subscriptions WHERE workspace_id = 'ws-1'").at(0);
  }
  // created_at takes the same raw integers that the period columns hold, so the bounds can be used
  // without any conversion.
  const std::string insert =
      "INSERT INTO usage_events (id, workspace_id, event_type, quantity, reference_id, metadata, created_at) "
      "VALUES (?, 'ws-1', ?, ?, '', '', ?)";
  // The period is half open. With a start of 1000 and an end of 2000, e1 at 1000 and e4 at 1999
  // count, e2 at 2000 and e3 at 999 do not. The quantities differ to show what leaked in: lead
  // would be 7 with e2 added, 9 with e3, 14 with both.
  ws.seed().exec(insert, {"e1", "lead", 2, std::stoll(start)});
  ws.seed().exec(insert, {"e2", "lead", 5, std::stoll(end)});
  ws.seed().exec(insert, {"e3", "lead", 7, std::stoll(start) - 1});
  // No plan limit exists for "render", yet its events must still turn up in the usage, next to the
  // limited types that stand at 0.
  ws.seed().exec(insert, {"e4", "render", 3, std::stoll(end) - 1});
  const ProbeReply r = ws.get("billing", ws.owner.token);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(data(r)["usage"], json::parse(R"({"ai_execution":0,"content_plan":0,"lead":2,"render":3})"));
}

TEST(SaaSAccessE2E, OnlyAnExactBearerTokenOfALiveSessionOfAMemberGetsIn) {
  WorkspaceServer ws;
  ASSERT_TRUE(ws.started);
  // Another workspace's member, and a session that ended a second ago.
  const SeededMember outsider =
      seedSignedInMember(ws.seed(), {.userID = "user-2", .workspaceID = "ws-2", .token = std::string(64, 'b')});
  seedSession(ws.seed(), ws.owner.userID, "expired-token", unixNow() - 1);
  // A live session whose user row is gone.
  seedSession(ws.seed(), "user-gone", "orphan-token", unixNow() + 3600);

  // These refusals carry "message", while the session routes at the end of this test answer with
  // "error". Bodies are compared as raw text, so the key matters as much as the wording.
  const std::string kAuthRequired = R"({"message":"authentication required"})";
  const std::string kDenied = R"({"message":"workspace access denied"})";
  struct Case {
    const char* name;
    std::string workspace;
    HeaderList headers;
    long status;
    std::string body;  // empty: any
  };
  // A caller who is not signed in gets 401, one who is signed in but no member gets 403. The
  // scheme is case-sensitive, but blanks around the token are dropped. An unknown workspace
  // answers just like a foreign one, so the reply does not tell whether it exists.
  const Case cases[] = {
      {"no header", "ws-1", {}, 401, kAuthRequired},
      {"lower-case scheme", "ws-1", {{"Authorization", "bearer " + ws.owner.token}}, 401, kAuthRequired},
      {"extra blanks", "ws-1", {{"Authorization", "Bearer   " + ws.owner.token + "  "}}, 200, ""},
      {"an expired session", "ws-1", bearer("expired-token"), 401, kAuthRequired},
      {"a member of another workspace", "ws-1", bearer(outsider.token), 403, kDenied},
      {"an unknown workspace", "ws-none", bearer(ws.owner.token), 403, kDenied},
      {"a session without its user", "ws-1", bearer("orphan-token"), 401, kAuthRequired},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case must come out the same on both reads and on the change below, so no route can skip
    // the check unnoticed.
    for (const std::string rest : {"billing", "model-binding"}) {
      const ProbeReply r = ws.probe().get(ws.path(c.workspace, rest), c.headers);
      EXPECT_EQ(r.status, c.status) << rest << ": " << r.body;
      if (!c.body.empty()) {
        EXPECT_EQ(r.body, c.body) << rest;
      }
    }
    // An empty change is enough here: it gets 200 when the caller is let in and leaves the plan
    // alone.
    const ProbeReply changed = ws.probe().patch(ws.path(c.workspace, "subscription"), "{}", c.headers);
    EXPECT_EQ(changed.status, c.status) << changed.body;
  }
  // The session routes sign no one in on it either.
  for (const char* path : {"/api/saas/auth/me", "/api/saas/workspaces"}) {
    const ProbeReply r = ws.probe().get(path, bearer("orphan-token"));
    EXPECT_EQ(r.status, 401) << path;
    EXPECT_EQ(r.body, R"({"error":"authentication required"})") << path;
  }
}

TEST(SaaSBillingE2E, ASubscriptionChangeSetsThePlanEverywhereAndAnEmptyOneOnlyItsTime) {
  WorkspaceServer ws;
  ASSERT_TRUE(ws.started);
  // Each change below starts from the row the one before it left, so the steps cannot be reordered
  // freely.
  const std::string& t = ws.owner.token;

  // No billing read comes first, so the change itself has to cope with a workspace whose summary
  // was never asked for.
  ProbeReply r = ws.patch("subscription", R"({"plan":"growth"})", t);
  ASSERT_EQ(r.status, 200) << r.body;
  json sub = data(r);
  EXPECT_EQ(sub["plan"], "growth");
  EXPECT_EQ(sub["monthly_price"], 19900);
  EXPECT_EQ(sub["content_plan_limit"], 120);
  EXPECT_EQ(sub["ai_execution_limit"], 500);
  EXPECT_EQ(sub["lead_limit"], 1000);
  // The plan is also kept on the workspace row, and a change has to reach both places.
  EXPECT_EQ(DbView(ws.dbFile()).column("SELECT plan FROM workspaces WHERE id = 'ws-1'"),
            std::vector<std::string>{"growth"});

  // A name that is not a known plan is accepted and kept as written, capital included, but gets
  // the starter numbers: price 0 and limits of 30, 100 and 200.
  r = ws.patch("subscription", R"({"plan":"Pro"})", t);
  ASSERT_EQ(r.status, 200) << r.body;
  sub = data(r);
  EXPECT_EQ(sub["plan"], "Pro");
  EXPECT_EQ(sub["monthly_price"], 0);
  EXPECT_EQ(sub["content_plan_limit"], 30);
  EXPECT_EQ(sub["ai_execution_limit"], 100);
  EXPECT_EQ(sub["lead_limit"], 200);

  r = ws.patch("subscription", R"({"status":"active"})", t);
  ASSERT_EQ(r.status, 200) << r.body;
  json statusOnly = data(r);
  EXPECT_EQ(statusOnly["status"], "active");
  // Status and time are the two fields allowed to differ. Once they are levelled out, comparing
  // the whole objects catches any other field the change touched.
  statusOnly["status"] = sub["status"];
  statusOnly.erase("updated_at");
  sub.erase("updated_at");
  EXPECT_EQ(statusOnly, sub);

  const json before = data(ws.get("billing", t))["subscription"];
  r = ws.patch("subscription", "{}", t);
  ASSERT_EQ(r.status, 200) << r.body;
  json after = data(r);
  // Times of this fixed UTC form sort as text in time order. The check allows equality because
  // both changes may fall within the same second.
  EXPECT_GE(after["updated_at"].get<std::string>(), before["updated_at"].get<std::string>());
  json unchanged = after;
  unchanged["updated_at"] = before["updated_at"];
  EXPECT_EQ(unchanged, before);

  // A plan of the wrong JSON type is refused as a bad body, unlike the unknown name "Pro" above.
  r = ws.patch("subscription", R"({"plan":5})", t);
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, R"({"error":"invalid request body"})");
}

TEST(SaaSModelBindingE2E, WithoutARowAndWithoutAServerKeyTheDefaultBindingIsIncomplete) {
  WorkspaceServer ws;  // the default llm block has no key
  ASSERT_TRUE(ws.started);
  const ProbeReply first = ws.get("model-binding", ws.owner.token);
  // Two reads in a row, so that their ids can be compared at the end.
  const ProbeReply second = ws.get("model-binding", ws.owner.token);
  ASSERT_EQ(first.status, 200) << first.body;
  const json b = data(first);
  EXPECT_EQ(b["effective_source"], "cloud_default");
  EXPECT_EQ(b["provider"], "orbilune");
  EXPECT_EQ(b["provider_label"], "OrbiLune Model Gateway");
  EXPECT_EQ(b["base_url"], kDeadGateway);
  EXPECT_EQ(b["default_model"], "claude-opus-4-7");
  EXPECT_EQ(b["has_api_key"], false);
  EXPECT_EQ(b["key_status"], "missing");
  EXPECT_EQ(b["gateway_ready"], false);
  // Calling back() on an empty array is undefined, so the test has to stop here if nothing is
  // missing.
  ASSERT_FALSE(b["missing_fields"].empty());
  EXPECT_EQ(b["missing_fields"].back(), "api_key");
  EXPECT_EQ(b["can_manage_model_gateway"], true);
  // The reply tells whether a key exists through has_api_key and key_status; the key has no field
  // of its own.
  EXPECT_FALSE(b.contains("api_key"));
  // With no row stored, the binding is made up for each answer and gets a new id each time. Once a
  // row exists, the id stays the same, as the owner's test below checks.
  EXPECT_NE(data(second)["id"], b["id"]);
}

TEST(SaaSModelBindingE2E, WithoutARowTheServersKeyMakesTheDefaultBindingReady) {
  // The key comes from the server's own settings, so no binding is written for the workspace.
  WorkspaceServer ws("llm:\n  provider: openai\n  api_key: sk-server-key\n  default_model: gpt-server\n");
  ASSERT_TRUE(ws.started);
  const ProbeReply r = ws.get("model-binding", ws.owner.token);
  ASSERT_EQ(r.status, 200) << r.body;
  const json b = data(r);
  EXPECT_EQ(b["has_api_key"], true);
  // A key from the server's settings is reported as "managed", where the test above sees "missing"
  // without one.
  EXPECT_EQ(b["key_status"], "managed");
  EXPECT_EQ(b["gateway_ready"], true);
  EXPECT_EQ(b["missing_fields"], json::array());
  EXPECT_EQ(b["default_model"], "gpt-server");
  // Searching the raw body finds the key under whatever field it might slip out.
  EXPECT_EQ(r.body.find("sk-server-key"), std::string::npos);
}

TEST(SaaSModelBindingE2E, TheOwnerStoresASealedKeyAndOnlyGatewayAdminsMayChangeIt) {
  WorkspaceServer ws;
  ASSERT_TRUE(ws.started);
  // Three roles around the rule: "editor" is no gateway admin, " admin " is one because blanks are
  // trimmed, and "Admin" is not because case counts.
  const std::string editor = ws.member("user-e", "editor");
  const std::string spacedAdmin = ws.member("user-a", " admin ");
  const std::string capitalAdmin = ws.member("user-c", "Admin");

  // The blanks around " openai " must be gone from the answer, and the label must follow from the
  // trimmed name.
  const ProbeReply made =
      ws.patch("model-binding", R"({"provider":" openai ","api_key":"sk-test-123"})", ws.owner.token);
  ASSERT_EQ(made.status, 200) << made.body;
  const json b = data(made);
  EXPECT_EQ(b["provider"], "openai");
  EXPECT_EQ(b["provider_label"], "OpenAI / new-api");
  EXPECT_EQ(b["effective_source"], "workspace_binding");
  EXPECT_EQ(b["can_manage_model_gateway"], true);
  EXPECT_EQ(b["has_api_key"], true);
  EXPECT_EQ(made.body.find("sk-test-123"), std::string::npos);

  // The next GET shows the stored row; the editor may look, not change.
  const ProbeReply seen = ws.get("model-binding", editor);
  ASSERT_EQ(seen.status, 200) << seen.body;
  EXPECT_EQ(data(seen)["id"], b["id"]);
  EXPECT_EQ(data(seen)["effective_source"], "workspace_binding");
  EXPECT_EQ(data(seen)["can_manage_model_gateway"], false);
  const std::string kAdminRequired = R"({"message":"model gateway admin access required"})";
  ProbeReply r = ws.patch("model-binding", R"({"default_model":"x"})", editor);
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, kAdminRequired);
  r = ws.patch("model-binding", R"({"default_model":"x"})", capitalAdmin);
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, kAdminRequired);
  // An empty key means "leave it as it is", so the default model can be changed without sending
  // the key again.
  r = ws.patch("model-binding", R"({"default_model":"from-admin","api_key":""})", spacedAdmin);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(data(r)["default_model"], "from-admin");
  EXPECT_EQ(data(r)["has_api_key"], true);  // the empty key kept the stored one
  r = ws.patch("model-binding", R"({"api_key":7})", ws.owner.token);
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, R"({"error":"invalid request body"})");

  // Never in the clear at rest, in the file or its write-ahead log.
  EXPECT_EQ(ws.stop(), 0);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const auto file = std::filesystem::path(ws.dbFile().string() + suffix);
    // SQLite normally removes the log and its index when the last connection closes, so either
    // file may be gone after a proper stop.
    if (!std::filesystem::exists(file)) continue;
    EXPECT_EQ(fileText(file).find("sk-test-123"), std::string::npos) << file;
  }
  const auto stored = DbView(ws.dbFile()).column("SELECT api_key FROM workspace_model_bindings");
  // One row after two successful changes: the admin's change updated the owner's binding and added
  // none.
  ASSERT_EQ(stored.size(), 1u);
  // The prefix marks the stored value as sealed, which also shows that the searches above did not
  // pass merely because no key was saved.
  EXPECT_TRUE(stored[0].starts_with("sealed:v1:")) << stored[0];
}

}  // namespace
}  // namespace orbilune::testing
