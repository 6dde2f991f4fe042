// Sign-up and sign-in through the official account service, through the
// real binary against a loopback fake of the service: what the fake is
// sent, what the server answers and what it keeps in its database file.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/workspace_server.h"
#include "tests/harness/db_view.h"
#include "tests/harness/dead_end_port.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"
#include "tests/harness/workspace_seed.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

// The tests script the replies of a fake account service, start a server whose YAML points at it,
// and sign in or up through the server's own API. A successful sign-in turns the service's reply
// into local user, workspace and subscription rows and a session of the server's own. The fake has
// to be listening before the server is built, since its address goes into the configuration.
constexpr const char* kProReply = R"({"token":"t","user":{"email":"a@b","name":"A"},"workspace_id":"ws-1",)"
                                  R"("subscription":{"plan":"pro","status":"active","lead_limit":10}})";

// A URL left out becomes an empty string in the YAML, which the server treats as not configured
// and answers with 503 on that route. An empty apiKey means the login request carries no
// Authorization header.
struct OfficialSettings {
  std::string loginURL;
  std::string registerURL;
  // May be a bare path: one test gives /gateway/key, and the server asks the host of the login URL
  // for it.
  std::string apiKeyURL;
  std::string apiKey;
};

// A server with official_auth switched on and no model key of its own.
class OfficialServer {
 public:
  explicit OfficialServer(const OfficialSettings& s)
      : dir_("official_auth:\n  enabled: true\n  login_url: \"" + s.loginURL + "\"\n  register_url: \"" +
             s.registerURL + "\"\n  api_key_url: \"" + s.apiKeyURL + "\"\n  product_code: orbilune-desktop\n" +
             "  api_key: \"" + s.apiKey + "\"\n") {
    // The migrations have to be in the directory before the server starts, because it builds its
    // database from them.
    dir_.installMigrations();
    server_.emplace(dir_, deadGatewayOptions());
    // Fatal gtest assertions cannot be used in a constructor, so the result is kept for each test
    // to assert before its first request.
    started = server_->start();
  }

  // The default email has capitals and a trailing space on purpose: the tests expect it to be sent
  // and stored as a@b.
  ProbeReply login(const std::string& email = "A@B ", const std::string& password = "secret-pw") const {
    return server_->probe().post("/api/saas/auth/login", json{{"email", email}, {"password", password}}.dump());
  }
  ProbeReply signUp(const std::string& body) const { return server_->probe().post("/api/saas/auth/register", body); }
  ProbeReply get(const std::string& path, const std::string& token) const {
    return server_->probe().get(path, bearer(token));
  }
  // Gives the first value of the result. The marker for no rows keeps a missing row apart from a
  // row that holds an empty text.
  std::string row(const std::string& sql) const {
    const auto rows = DbView(dbFile()).column(sql);
    return rows.empty() ? "<none>" : rows.at(0);
  }
  std::filesystem::path dbFile() const { return dir_.cfgDir() / "orbilune.db"; }
  // Every byte the database keeps, its journal included.
  std::string dbBytes() const {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.cfgDir())) {
      // The prefix match also takes in the side files SQLite keeps next to the database, such as
      // the write-ahead log, where fresh rows may still sit.
      if (!entry.path().filename().string().starts_with("orbilune.db")) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      all += s.str();
    }
    return all;
  }
  // Everything the server wrote, its log and its stderr.
  std::vector<std::string> logs() const {
    std::vector<std::string> out = server_->stderrLines();
    for (const auto& line : server_->logLines()) out.push_back(line.raw);
    return out;
  }

  ::testing::AssertionResult started = ::testing::AssertionFailure();

 private:
  TempServerDir dir_;
  // Declared after dir_, so the process is gone before its directory is removed. It is optional
  // because it can only be built once the migrations are installed.
  std::optional<ServerProcess> server_;
};

// Puts the subscription into one text: plan/status, price, then the content, AI and lead limits,
// then the currency. An active pro plan with a lead limit of 10 reads "pro/active 49900
// 500/2000/10 CNY".
constexpr const char* kSubscriptionRow =
    "SELECT plan || '/' || status || ' ' || monthly_price || ' ' || content_plan_limit || '/' || "
    "ai_execution_limit || '/' || lead_limit || ' ' || currency FROM subscriptions";

TEST(SaaSOfficialAuthE2E, ASignInUnderDataOrBareMirrorsTheAccountAndAnswersALocalSession) {
  // The same reply is sent once wrapped in data and once bare, each time to a fresh server, so the
  // second round cannot lean on rows from the first.
  for (const std::string& reply : {std::string(R"({"data":)") + kProReply + "}", std::string(kProReply)}) {
    FakeHttpServer fake;
    fake.route("POST", "/auth/login", jsonReply(200, reply));
    OfficialServer s({.loginURL = fake.baseUrl() + "/auth/login"});
    ASSERT_TRUE(s.started);
    const ProbeReply r = s.login();
    ASSERT_EQ(r.status, 200) << reply << ": " << r.body;
    const json d = data(r);
    const std::string token = d["token"];
    // The session token is the server's own, 64 hex digits, and not the "t" from the service's
    // reply.
    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{64}"))) << token;
    EXPECT_EQ(d["workspace"]["id"], "ws-1");
    // The reply gives a workspace id but no name, so a fixed name is used.
    EXPECT_EQ(d["workspace"]["name"], "Official Workspace");
    EXPECT_EQ(d["workspace"]["plan"], "pro");
    EXPECT_EQ(d["user"]["email"], "a@b");
    EXPECT_EQ(d["user"]["name"], "A");
    // The reply sets only the plan, the status and a lead limit of 10. The price and the other two
    // limits follow from the plan's name, and the given limit wins over the plan's own.
    EXPECT_EQ(s.row(kSubscriptionRow), "pro/active 49900 500/2000/10 CNY");
    // A fixed word stands where a local account would have its password hash, so the password sent
    // to the service is not kept here in any form.
    EXPECT_EQ(s.row("SELECT password_hash FROM users"), "official-auth");
    EXPECT_EQ(s.row("SELECT role FROM workspace_members WHERE workspace_id = 'ws-1'"), "owner");
    // The local session works on the workspace routes.
    EXPECT_EQ(s.get("/api/saas/workspaces/ws-1/billing", token).status, 200);
  }
}

TEST(SaaSOfficialAuthE2E, TheServiceGetsSortedCredentialsItsApiKeyOnlyWhenSetAndTheDocumentsWithItsToken) {
  for (const std::string& apiKey : {std::string(), std::string("service-key")}) {
    FakeHttpServer fake;
    fake.route("POST", "/v2/auth/login", jsonReply(200, R"({"access_token":"t","user":{"name":"A"}})"));
    // The server is given only the login URL. It finds these two documents by keeping the /v2
    // prefix and replacing the end of the path.
    fake.route("GET", "/v2/auth/me", jsonReply(404, R"({"message":"no such account"})"));
    fake.route("GET", "/v2/subscriptions/active", jsonReply(200, R"({"data":{"plan":"growth","status":"active"}})"));
    OfficialServer s({.loginURL = fake.baseUrl() + "/v2/auth/login", .apiKey = apiKey});
    ASSERT_TRUE(s.started);
    // The email is trimmed and put in lower case, while the password keeps its spaces, as the body
    // checked below shows.
    const ProbeReply r = s.login(" A@B ", " pw ");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(data(r)["user"]["name"], "A") << "a 404 of the account document keeps the reply's user";

    const auto seen = fake.requests();
    // Fatal, because the checks below index the list directly.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, R"({"email":"a@b","password":" pw ","product_code":"orbilune-desktop"})");
    EXPECT_EQ(seen[0].header("Content-Type").value_or(""), "application/json");
    EXPECT_EQ(seen[0].header("Authorization"),
              apiKey.empty() ? std::nullopt : std::optional<std::string>("Bearer " + apiKey));
    // The two documents are fetched with the token from the login reply, here sent as
    // access_token. The service's API key, when set, goes with the login request alone.
    for (std::size_t i = 1; i < 3; ++i) {
      EXPECT_EQ(seen[i].method, "GET");
      EXPECT_EQ(seen[i].header("Authorization").value_or(""), "Bearer t") << seen[i].path;
    }
    EXPECT_EQ(seen[1].path, "/v2/auth/me");
    EXPECT_EQ(seen[2].path, "/v2/subscriptions/active");
    // The document names only the plan and its status, so the price and the three limits are those
    // of growth: 19900 and 120/500/1000.
    EXPECT_EQ(s.row(kSubscriptionRow), "growth/active 19900 120/500/1000 CNY");
    // Neither the password nor the service's key reaches the log.
    for (const auto& line : s.logs()) {
      EXPECT_EQ(line.find(" pw "), std::string::npos) << line;
      // Searching for an empty string always succeeds at position 0, so without this test the
      // round with no key would fail on the first log line.
      if (!apiKey.empty()) {
        EXPECT_EQ(line.find(apiKey), std::string::npos) << line;
      }
    }
  }
}

TEST(SaaSOfficialAuthE2E, TheServicesRefusalsArePassedOnWithItsStatusAndNothingIsStored) {
  FakeHttpServer fake;
  fake.route("POST", "/auth/login", jsonReply(401, R"({"message":"bad creds"})"));
  // An empty body leaves nothing to pass on, so the server words the error itself and puts the
  // status in it.
  fake.route("POST", "/auth/register", jsonReply(500, ""));
  // Plain text instead of JSON: the body is passed on as the message once the surrounding spaces
  // and the newline are trimmed.
  fake.route("POST", "/plain/auth/register", FakeReply{.status = 503, .body = "  down for maintenance \n"});
  OfficialServer s({.loginURL = fake.baseUrl() + "/auth/login", .registerURL = fake.baseUrl() + "/auth/register"});
  ASSERT_TRUE(s.started);
  const ProbeReply refused = s.login();
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.body, errorBody("bad creds"));

  const std::string signUp = R"({"name":"Ann","email":"ann@x.io","password":"12345678"})";
  const ProbeReply failed = s.signUp(signUp);
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body, errorBody("official register failed with status 500"));
  // Covers both refusals above, the sign-in and the sign-up.
  EXPECT_EQ(s.row("SELECT COUNT(*) FROM users"), "0");

  // Needs a second server because the register URL is fixed in the YAML at start.
  OfficialServer plain({.registerURL = fake.baseUrl() + "/plain/auth/register"});
  ASSERT_TRUE(plain.started);
  const ProbeReply text = plain.signUp(signUp);
  EXPECT_EQ(text.status, 503);
  EXPECT_EQ(text.body, errorBody("down for maintenance"));
}

TEST(SaaSOfficialAuthE2E, AnUnconfiguredOrUnreachableServiceIsAnsweredWithoutASession) {
  OfficialServer none({});
  ASSERT_TRUE(none.started);
  const ProbeReply unconfigured = none.login();
  EXPECT_EQ(unconfigured.status, 503);
  EXPECT_EQ(unconfigured.body, errorBody("official auth login URL is not configured"));
  const ProbeReply noRegister = none.signUp(R"({"name":"Ann","email":"ann@x.io","password":"12345678"})");
  EXPECT_EQ(noRegister.status, 503);
  EXPECT_EQ(noRegister.body, errorBody("official auth register URL is not configured"));

  // A URL that is set but cannot be reached gives 502, against 503 for one that is not set at all.
  DeadEndPort dead;
  OfficialServer unreachable({.loginURL = dead.url("/auth/login")});
  ASSERT_TRUE(unreachable.started);
  const ProbeReply r = unreachable.login();
  EXPECT_EQ(r.status, 502);
  const std::string error = json::parse(r.body, nullptr, false).value("error", "");
  EXPECT_TRUE(error.starts_with("official login request failed: ")) << r.body;
  // Some reason must follow the prefix; its wording is left open.
  EXPECT_GT(error.size(), std::string("official login request failed: ").size());
  EXPECT_EQ(unreachable.row("SELECT COUNT(*) FROM users"), "0");
}

TEST(SaaSOfficialAuthE2E, ASignInRequestThatNeverAnswersEndsIn502BeforeTheAppGivesUpAt30Seconds) {
  FakeHttpServer fake;
  // Shared between this test, which opens the gate, and the route's reply, which waits on it.
  auto gate = std::make_shared<ReplyGate>();
  fake.route("POST", "/auth/login", heldReply(gate, jsonReply(200, R"({"token":"t"})")));
  OfficialServer s({.loginURL = fake.baseUrl() + "/auth/login"});
  ASSERT_TRUE(s.started);
  const auto began = std::chrono::steady_clock::now();
  const ProbeReply r = s.login();
  const auto took = std::chrono::steady_clock::now() - began;
  // Opened as soon as the time is taken, so that the held reply can finish before the fake is torn
  // down, whatever the checks below find.
  gate->open();
  EXPECT_EQ(r.status, 502);
  EXPECT_TRUE(json::parse(r.body, nullptr, false).value("error", "").starts_with("official login request failed: "))
      << r.body;
  // The road's own deadline, not the app's.
  EXPECT_GE(took, std::chrono::seconds(20));
  // The accepted window runs from 20 seconds up to but not including 30, so this test needs at
  // least 20 seconds to run.
  EXPECT_LT(took, std::chrono::seconds(30));
}

TEST(SaaSOfficialAuthE2E, TheGatewayKeyIsStoredSealedAndShownOnlyAsPresentAndAModeAloneChangesNothing) {
  // A distinctive text, so that the searches in the answers, the database files and the logs
  // cannot match by chance.
  const std::string key = "gw-key-0123456789";
  FakeHttpServer fake;
  fake.route("POST", "/auth/login", jsonReply(200, R"({"token":"t","workspace_id":"ws-1"})"));
  fake.route(
      "GET", "/gateway/key",
      jsonReply(200, json{{"data", {{"api_key", key}, {"provider", "orbilune"}, {"default_model", "m1"}}}}.dump()));
  OfficialServer s({.loginURL = fake.baseUrl() + "/auth/login", .apiKeyURL = "/gateway/key"});
  ASSERT_TRUE(s.started);
  const ProbeReply r = s.login();
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body.find(key), std::string::npos);
  const ProbeReply binding = s.get("/api/saas/workspaces/ws-1/model-binding", data(r)["token"].get<std::string>());
  ASSERT_EQ(binding.status, 200) << binding.body;
  EXPECT_EQ(data(binding)["has_api_key"], true) << binding.body;
  EXPECT_EQ(data(binding)["default_model"], "m1");
  EXPECT_EQ(binding.body.find(key), std::string::npos);
  // The stored value carries a prefix that marks it as sealed. The search over the raw files below
  // also covers copies outside this column.
  const std::string stored = s.row("SELECT api_key FROM workspace_model_bindings");
  EXPECT_TRUE(stored.starts_with("sealed:v1:")) << stored;
  EXPECT_EQ(s.dbBytes().find(key), std::string::npos);
  for (const auto& line : s.logs()) EXPECT_EQ(line.find(key), std::string::npos) << line;

  // This service sends a routing mode and a status but no key. No binding row is written, and the
  // binding route answers with its defaults, so neither "fallback" nor "disabled" has any effect.
  FakeHttpServer modeOnly;
  modeOnly.route(
      "POST", "/auth/login",
      jsonReply(200, R"({"workspace_id":"ws-1","model_gateway":{"routing_mode":"fallback","status":"disabled"}})"));
  OfficialServer m({.loginURL = modeOnly.baseUrl() + "/auth/login"});
  ASSERT_TRUE(m.started);
  const ProbeReply signedIn = m.login();
  ASSERT_EQ(signedIn.status, 200) << signedIn.body;
  EXPECT_EQ(m.row("SELECT COUNT(*) FROM workspace_model_bindings"), "0");
  const json shown = data(m.get("/api/saas/workspaces/ws-1/model-binding", data(signedIn)["token"].get<std::string>()));
  EXPECT_EQ(shown["effective_source"], "cloud_default");
  EXPECT_EQ(shown["routing_mode"], "single");
  EXPECT_EQ(shown["has_api_key"], false);
}

TEST(SaaSOfficialAuthE2E, NoSubscriptionStatusGivesTheFreePlanAndAPlanOutsideTheTableGetsTheStarterNumbers) {
  struct Case {
    const char* reply;
    const char* row;
  };
  // In the first case pro is named without a status, so the plan falls back to free with price 0
  // and limits 20/50/50. In the second the capital P keeps "Pro" from matching the table: the name
  // is stored as sent, with price 0 and limits 30/100/200.
  for (const Case& c : {Case{R"({"token":"","subscription":{"plan":"pro"}})", "free/free 0 20/50/50 CNY"},
                        Case{R"({"subscription":{"plan":"Pro","status":"active"}})", "Pro/active 0 30/100/200 CNY"}}) {
    FakeHttpServer fake;
    fake.route("POST", "/auth/login", jsonReply(200, c.reply));
    OfficialServer s({.loginURL = fake.baseUrl() + "/auth/login"});
    ASSERT_TRUE(s.started);
    const ProbeReply r = s.login();
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(s.row(kSubscriptionRow), c.row) << c.reply;
    EXPECT_EQ(s.row("SELECT billing_cycle FROM subscriptions"), "monthly");
  }
}

TEST(SaaSOfficialAuthE2E, ASignUpThroughTheServiceAnswers200AndAForeignWorkspaceStaysClosedToTheUser) {
  FakeHttpServer fake;
  fake.route("POST", "/auth/register",
             jsonReply(200, R"({"token":"","subscription":{"plan":"pro","status":"active"}})"));
  fake.route("POST", "/auth/login", jsonReply(200, R"({"token":"","workspace_id":"ws-other"})"));
  OfficialServer s({.loginURL = fake.baseUrl() + "/auth/login", .registerURL = fake.baseUrl() + "/auth/register"});
  ASSERT_TRUE(s.started);
  const ProbeReply up = s.signUp(R"({"name":" Ann ","email":" Ann@X.io ","password":"12345678"})");
  ASSERT_EQ(up.status, 200) << up.body;
  EXPECT_EQ(data(up)["workspace"]["name"], "Ann Workspace");
  EXPECT_EQ(fake.requests().at(0).body,
            R"({"email":"ann@x.io","name":"Ann","password":"12345678","product_code":"orbilune-desktop",)"
            R"("workspace_name":"Ann Workspace"})");

  {
    // The block closes the seed connection before the next sign-in makes the server write to the
    // same file.
    DbSeed seed(s.dbFile());
    seedUser(seed, "u-other", "other@x.io");
    seedWorkspace(seed, "ws-other", "u-other");
    seedMembership(seed, "ws-other", "u-other");
  }
  // The service now names ws-other, which already exists and belongs to another user.
  const ProbeReply in = s.login("ann@x.io");
  ASSERT_EQ(in.status, 200) << in.body;
  EXPECT_EQ(data(in)["workspace"]["id"], "ws-other");
  // This login reply has no subscription, so the workspace gets the free plan.
  EXPECT_EQ(s.row("SELECT plan || '/' || status FROM subscriptions WHERE workspace_id = 'ws-other'"), "free/free");
  // The sign-in answers with ws-other but adds no membership, so its routes refuse the new
  // session. The one member counted below is the owner seeded above.
  EXPECT_EQ(s.get("/api/saas/workspaces/ws-other/billing", data(in)["token"].get<std::string>()).status, 403);
  EXPECT_EQ(s.row("SELECT COUNT(*) FROM workspace_members WHERE workspace_id = 'ws-other'"), "1");
}

}  // namespace
}  // namespace orbilune::testing
