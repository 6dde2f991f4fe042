// The official account service's replies decoded, its error texts, where
// its documents are fetched from, one deadline for a whole road, and the
// local mirror: against a loopback fake of the service over a migrated
// database.

#include "internal/errors/refusal.h"
#include "internal/service/workspace/access/official_accounts.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "internal/service/workspace/access/tests/workspace_fixture.h"
#include "pkg/platform/steady_clock.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::service::workspace::access::testing {
namespace {

using nlohmann::json;
using orbilune::testing::FakeHttpServer;
using orbilune::testing::heldReply;
using orbilune::testing::jsonReply;
using orbilune::testing::ReplyGate;

// A reply's data member is either the whole reply or an addition to the outer one. With a token or
// a gateway key in it, it replaces everything outside, so an outer token and workspace_id are
// lost. Otherwise it is thin: the outer members stay and only the credentials and gateway members
// it holds are laid over them.
TEST(OfficialReplies, ABareReplyAndOneUnderDataDecodeAlikeAndAThinDataOnlyLendsItsCredentialsAndGateway) {
  struct Case {
    const char* body;
    std::string token, accessToken, apiKey, email, gatewayProvider, gatewayKey, workspaceID;
  };
  // In the third case data names only a gateway provider, so the outer token "top" stays and the
  // provider changes from "outer" to "inner". The fourth adds an api_key there, and now token and
  // workspace_id come out empty. With a null data the outer reply stands as it is.
  const std::vector<Case> cases = {
      {R"({"token":"t","user":{"email":"a@b"},"workspace_id":"ws-1"})", "t", "", "", "a@b", "", "", "ws-1"},
      {R"({"data":{"token":"t","user":{"email":"a@b"},"workspace_id":"ws-1"}})", "t", "", "", "a@b", "", "", "ws-1"},
      // A thin data: the outer token stays, the gateway members come from data.
      {R"({"token":"top","workspace_id":"ws-1","model_gateway":{"provider":"outer","base_url":"u"},)"
       R"("data":{"model_gateway":{"provider":"inner"}}})",
       "top", "", "", "", "inner", "", "ws-1"},
      // A key in data's gateway makes data the whole reply.
      {R"({"token":"top","workspace_id":"ws-1","data":{"model_gateway":{"provider":"inner","api_key":"k"}}})", "", "",
       "", "", "inner", "k", ""},
      // Both token names in data that does not read as a record: both
      // fields end with access_token's value.
      {R"({"data":{"token":"a","access_token":"b","user":"n"}})", "b", "b", "", "", "", "", ""},
      {R"({"data":{"token":"a","access_token":"b","user":{"name":"n"}}})", "a", "b", "", "", "", "", ""},
      // A wrong type inside a thin data is skipped.
      {R"({"token":"t","data":{"token":5,"api_key":"k2"}})", "t", "", "k2", "", "", "", ""},
      {R"({"token":"t","data":null})", "t", "", "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    auto got = decodeOfficialAuthResponse(c.body);
    ASSERT_TRUE(got) << c.body << ": " << got.error().message();
    EXPECT_EQ(got->token, c.token) << c.body;
    EXPECT_EQ(got->accessToken, c.accessToken) << c.body;
    EXPECT_EQ(got->apiKey, c.apiKey) << c.body;
    EXPECT_EQ(got->user.email, c.email) << c.body;
    EXPECT_EQ(got->modelGateway.provider, c.gatewayProvider) << c.body;
    EXPECT_EQ(got->modelGateway.apiKey, c.gatewayKey) << c.body;
    EXPECT_EQ(got->workspaceID, c.workspaceID) << c.body;
  }
  // The thin data keeps the outer gateway's other members.
  EXPECT_EQ(decodeOfficialAuthResponse(cases[2].body)->modelGateway.baseURL, "u");
  // Limits arrive as JSON numbers; the list of bad replies below has the same member as a string,
  // which fails the whole decode.
  auto limits = decodeOfficialAuthResponse(R"({"subscription":{"plan":"pro","status":"active","lead_limit":10}})");
  ASSERT_TRUE(limits);
  EXPECT_EQ(limits->subscription.leadLimit, 10);
  EXPECT_EQ(limits->subscription.plan, "pro");

  // Outside a thin data a wrong type is an error, not something to skip. Empty text, text that is
  // not JSON and a top-level array fail as well.
  for (const char* bad :
       {"", "not json", R"({"token":5})", R"({"user":"a@b"})", R"({"subscription":{"lead_limit":"x"}})", "[1]"}) {
    EXPECT_FALSE(decodeOfficialAuthResponse(bad)) << bad;
  }
}

// Null and blank members are passed over, so the second case reaches "taken" in error and the
// third reaches reason before detail. A member that is not a string is given as its JSON text,
// such as 5 or the whole detail object. An object without a usable member yields an empty text,
// while a reply that is not an object is returned trimmed but otherwise as it came, inner space
// included.
TEST(OfficialReplies, TheErrorTextIsTheFirstNonBlankMemberOrThePlainReplyTrimmed) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"message":"bad creds"})", "bad creds"},
      {R"({"message":"  ","error":" taken "})", "taken"},
      {R"({"message":null,"reason":"r","detail":"d"})", "r"},
      {R"({"detail":{"field":"email"}})", R"({"field":"email"})"},
      {R"({"error":5})", "5"},
      {R"({"code":1})", ""},
      {"  down for maintenance \n", "down for maintenance"},
      {"[1, 2]", "[1, 2]"},
      {"", ""},
  };
  for (const auto& [body, want] : cases) EXPECT_EQ(extractOfficialError(body), want) << body;
}

TEST(OfficialReplies, TheDocumentsLiveBelowVerifyUrlElseBelowTheLoginAddressWithoutItsEndpoint) {
  struct Case {
    std::string verify, login, apiKeyURL, base, keyURL;
  };
  const std::vector<Case> cases = {
      {"https://acc.test/v1//", "https://x.test/auth/login", "", "https://acc.test/v1", ""},
      {"", " https://x.test/api/auth/login ", "/keys", "https://x.test/api", "https://x.test/api/keys"},
      {"", "https://x.test/api/auth/login/", "", "https://x.test/api/auth/login", ""},
      {"", "https://x.test/signin", "https://keys.test/k", "https://x.test/signin", "https://keys.test/k"},
      {"", "", "/keys", "", ""},
  };
  for (const auto& c : cases) {
    config::OfficialAuthConfig cfg{.login_url = c.login, .verify_url = c.verify, .api_key_url = c.apiKeyURL};
    EXPECT_EQ(officialBaseURL(cfg), c.base) << c.login << " " << c.verify;
    EXPECT_EQ(officialAPIKeyURL(cfg, c.base), c.keyURL) << c.apiKeyURL;
  }
  // https passes for any host, plain http only for a loopback name or address, with or without a
  // port.
  for (const char* ok :
       {"https://acc.test/login", "http://127.0.0.1:8080/x", "http://localhost/x", "http://[::1]:1/"}) {
    EXPECT_TRUE(officialURLCarriesSecretsSafely(ok)) << ok;
  }
  for (const char* refused : {"http://acc.test/login", "http://127.0.0.1.evil.test/", "ftp://acc.test", "acc.test",
                              "http://localhost@evil.test/"}) {
    EXPECT_FALSE(officialURLCarriesSecretsSafely(refused)) << refused;
  }
}

// The service with its mirror over the fixture's database, the fake as the
// official account service.
class OfficialRoads : public WorkspaceServiceTest {
 protected:
  // Builds a fresh service for each configuration over the same repositories, so what one sign-in
  // stored is seen by the next. The configuration is taken by value because it is switched on here
  // and then moved into the options. The road timeout gets its own steady clock, apart from the
  // fixture's clock that tests advance by hand.
  std::shared_ptr<OfficialAccountService> service(config::OfficialAuthConfig cfg,
                                                  std::chrono::milliseconds road = std::chrono::seconds(10)) {
    cfg.enabled = true;
    return std::make_shared<OfficialAccountService>(
        OfficialAccountService::Options{.users = repos.users,
                                        .workspaces = repos.workspaces,
                                        .subscriptions = repos.subscriptions,
                                        .bindings = repos.modelBindings,
                                        .modelBindings = bindingsPtr,
                                        .access = accessPtr,
                                        .clock = clock,
                                        .client = {.config = std::move(cfg),
                                                   .roadTimeout = road,
                                                   .steady = platform::steadyClock()}});
  }
  // Neither verify_url nor api_key_url is set, so the documents are looked for directly below the
  // fake's base address and no key document is asked for.
  config::OfficialAuthConfig atFake() const {
    return {.login_url = fake.baseUrl() + "/auth/login", .register_url = fake.baseUrl() + "/auth/register"};
  }
  // Gives 0 for an error that is not a refusal, which matches none of the statuses the tests
  // expect.
  static int statusOf(const platform::Error& e) {
    const auto* r = errors::refusalOf(e);
    return r ? r->status() : 0;
  }
  // Lists the requests in the order the fake logged them. The log is never cleared, so a test that
  // signs in twice sees both roads in one list.
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : fake.requests()) out.push_back(r.method + " " + r.path);
    return out;
  }

  // These members are initialised while the fixture is being constructed, before SetUp runs. The
  // two services below copy repository and clock pointers at that moment, so the base class must
  // have them ready in its constructor; pointers assigned in SetUp would come too late.
  FakeHttpServer fake;
  std::shared_ptr<const WorkspaceAccess> accessPtr = std::make_shared<WorkspaceAccess>(
      WorkspaceAccess::Stores{.users = repos.users, .workspaces = repos.workspaces, .sessions = repos.authSessions},
      clock);
  std::shared_ptr<const workspace::model::ModelBindingService> bindingsPtr =
      std::make_shared<workspace::model::ModelBindingService>(
          workspace::model::ModelBindingService::Options{.bindings = repos.modelBindings,
                                                         .runtime = runtime,
                                                         .sealer = sealer,
                                                         .clock = clock,
                                                         .logger = log.logger,
                                                         .gatewayURL = "https://gateway.test"});
};

// The trailing slash stops "/auth/login/" from matching the endpoint ending, so the whole path
// stays in the base and all three document requests go below "/api/auth/login". None of those
// documents has a route on the fake, yet the sign-in succeeds: only the login reply is required.
TEST_F(OfficialRoads, ATrailingSlashAfterTheLoginEndpointKeepsItInTheBaseAndTheKeyDocumentFollowsItsAddress) {
  fake.route("POST", "/api/auth/login/", jsonReply(200, R"({"token":"t"})"));
  auto cfg = atFake();
  cfg.login_url = fake.baseUrl() + "/api/auth/login/";
  cfg.api_key_url = "/gateway-key";
  ASSERT_TRUE(service(cfg)->loginWithOfficialAccountV2(ctx, "a@b", "pw"));
  EXPECT_EQ(paths(),
            (std::vector<std::string>{"POST /api/auth/login/", "GET /api/auth/login/auth/me",
                                      "GET /api/auth/login/subscriptions/active", "GET /api/auth/login/gateway-key"}));

  // Now verify_url decides where the two account documents live, and the key is fetched from its
  // own full address, independent of that base.
  cfg.login_url = fake.baseUrl() + "/api/auth/login/";
  cfg.verify_url = fake.baseUrl() + "/accounts/";
  cfg.api_key_url = fake.baseUrl() + "/elsewhere/key";
  ASSERT_TRUE(service(cfg)->loginWithOfficialAccountV2(ctx, "a@b", "pw"));
  // The fake still holds the four requests of the first sign-in, so the comparison starts at the
  // fifth.
  const auto all = paths();
  EXPECT_EQ(std::vector<std::string>(all.begin() + 4, all.end()),
            (std::vector<std::string>{"POST /api/auth/login/", "GET /accounts/auth/me",
                                      "GET /accounts/subscriptions/active", "GET /elsewhere/key"}));
}

TEST_F(OfficialRoads, OneDeadlineCoversTheRoadAHangingSignInIsABadGatewayAHangingDocumentIsSkipped) {
  auto gate = std::make_shared<ReplyGate>();
  // The login reply is held until the gate opens, so the 400 ms road runs out while waiting for
  // it. Without a login reply there is nothing to go on, and the caller gets a 502.
  fake.route("POST", "/auth/login", heldReply(gate, jsonReply(200, R"({"token":"t"})")));
  auto hung = service(atFake(), std::chrono::milliseconds(400))->loginWithOfficialAccountV2(ctx, "a@b", "pw");
  ASSERT_FALSE(hung);
  EXPECT_EQ(statusOf(hung.error()), 502);
  EXPECT_TRUE(hung.error().message().starts_with("official login request failed: ")) << hung.error().message();
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM users"), 0) << "nothing is stored before the service answered";
  gate->open();

  // A second fake whose login answers at once, so that only the profile document hangs. The same
  // 400 ms then run out on a document, which is dropped while the sign-in goes on with what the
  // login reply held.
  FakeHttpServer slowDocs;
  auto docGate = std::make_shared<ReplyGate>();
  slowDocs.route("POST", "/auth/login", jsonReply(200, R"({"token":"t","user":{"name":"From Login"}})"));
  slowDocs.route("GET", "/auth/me", heldReply(docGate, jsonReply(200, R"({"name":"Late"})")));
  auto cfg = atFake();
  cfg.login_url = slowDocs.baseUrl() + "/auth/login";
  auto made = service(cfg, std::chrono::milliseconds(400))->loginWithOfficialAccountV2(ctx, "a@b", "pw");
  // Opened before the ASSERT below, which could otherwise leave the test with the reply still
  // held.
  docGate->open();
  ASSERT_TRUE(made) << made.error().message();
  // "Late" never arrived in time, so the name from the login reply stands.
  EXPECT_EQ(made->user.Name, "From Login");
}

TEST_F(OfficialRoads, ARedirectIsNeverFollowedAndAPlainHttpServiceElsewhereIsRefusedBeforeAnyRequest) {
  // A 307 asks the client to repeat the same method and body at the new address, which here would
  // send the password on to it. The single entry in the request list shows that "/other" was never
  // asked.
  fake.route("POST", "/auth/login", orbilune::testing::FakeReply{.status = 307, .headers = {{"Location", "/other"}}});
  auto moved = service(atFake())->loginWithOfficialAccountV2(ctx, "a@b", "pw");
  ASSERT_FALSE(moved);
  EXPECT_EQ(statusOf(moved.error()), 502);
  EXPECT_EQ(moved.error().message(), "official login request failed: unexpected redirect (status 307)");
  EXPECT_EQ(paths(), std::vector<std::string>{"POST /auth/login"});

  auto cfg = atFake();
  // Plain http to a host that is not loopback fails the address rule. This is answered with 500,
  // where a failed exchange with the service gives 502.
  cfg.login_url = "http://official.example/auth/login";
  auto plain = service(cfg)->loginWithOfficialAccountV2(ctx, "a@b", "pw");
  ASSERT_FALSE(plain);
  EXPECT_EQ(statusOf(plain.error()), 500);
  EXPECT_EQ(plain.error().message(), "official login URL must use https (plain http only to a loopback host)");
}

TEST_F(OfficialRoads, SignUpChecksItsFieldsFirstSendsFiveSortedKeysAndStoresTheStarterTrialWhenNoStatusCame) {
  // The subscription names a plan but no status, and that is not enough for it to be used: the
  // starter trial is stored instead of pro. The empty token also means that no documents are
  // fetched, so the road makes just one request.
  fake.route("POST", "/auth/register", jsonReply(200, R"({"token":"","subscription":{"plan":"pro"}})"));
  const auto road = service(atFake());
  // Each set of fields breaks one rule: a blank name, a blank email, a password of seven
  // characters. All get the same 400.
  for (const SignUpFields& bad : {SignUpFields{" ", "a@b", "12345678", ""}, SignUpFields{"Ann", " ", "12345678", ""},
                                  SignUpFields{"Ann", "a@b", "1234567", ""}}) {
    auto refused = road->registerWithOfficialAccount(ctx, bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(statusOf(refused.error()), 400);
    EXPECT_EQ(refused.error().message(), "name, email and password with at least 8 characters are required");
  }
  // The fields are checked before the service is contacted, so none of the refused attempts
  // reached the fake.
  EXPECT_TRUE(fake.requests().empty());

  // The name is trimmed and the email trimmed and lowercased, but the password goes out untouched,
  // since its spaces are part of it. The blank workspace name is replaced by one made from the
  // trimmed name, "Ann Workspace".
  auto made = road->registerWithOfficialAccount(ctx, {" Ann ", " Ann@X.io ", " pass word ", " "});
  ASSERT_TRUE(made) << made.error().message();
  ASSERT_EQ(fake.requests().size(), 1u);
  // Compared as text, so key order and spacing count: five keys in alphabetical order, with
  // product_code sent even when it is empty.
  EXPECT_EQ(fake.requests()[0].body,
            R"({"email":"ann@x.io","name":"Ann","password":" pass word ","product_code":"",)"
            R"("workspace_name":"Ann Workspace"})");
  EXPECT_EQ(made->user.Email, "ann@x.io");
  EXPECT_EQ(made->user.Name, "Ann");
  EXPECT_EQ(made->workspace.Name, "Ann Workspace");
  EXPECT_EQ(made->workspace.Plan, "starter");
  // Joins the columns into one text so that a single comparison covers plan, status, cycle, price,
  // limits and currency.
  EXPECT_EQ(text("SELECT plan || '/' || status || '/' || billing_cycle || ' ' || monthly_price || ' ' || "
                 "content_plan_limit || '/' || ai_execution_limit || '/' || lead_limit || ' ' || currency "
                 "FROM subscriptions"),
            "starter/trialing/monthly 0 30/100/200 CNY");
}

TEST_F(OfficialRoads, TheMirrorReusesTheMembershipFollowsTheNameKeepsThePeriodAndAddsNoMembershipToAForeignWorkspace) {
  std::string reply = R"({"token":"","user":{"name":"First"},"subscription":{"plan":"growth","status":"active"}})";
  // The handler captures reply by reference and reads it on each request, so assigning a new text
  // to reply changes what the next sign-in receives.
  fake.route("POST", "/auth/login", [&](const auto&) { return jsonReply(200, reply); });
  const auto road = service(atFake());
  auto first = road->loginWithOfficialAccountV2(ctx, "a@b", "pw");
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->workspace.Name, "Official Workspace");
  EXPECT_EQ(first->workspace.Plan, "growth");
  // A fixed marker is stored in place of a password hash for users that come from the official
  // service.
  EXPECT_EQ(first->user.PasswordHash.value_or(""), "official-auth");
  const std::string period = text("SELECT current_period_start || ' ' || current_period_end FROM subscriptions");

  // Forty days is longer than any calendar month, so the first period has ended by now; the
  // unchanged dates checked below show that a sign-in does not renew it.
  clock->advance(std::chrono::hours(24 * 40));
  reply = R"({"token":"","user":{"name":" Renamed "},"subscription":{"plan":"pro","status":"past_due"}})";
  auto second = road->loginWithOfficialAccountV2(ctx, "a@b", "pw");
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(second->workspace.ID, first->workspace.ID);
  EXPECT_EQ(second->workspace.Plan, "growth") << "an existing workspace is used unchanged";
  EXPECT_EQ(second->user.Name, "Renamed");
  EXPECT_EQ(text("SELECT name FROM users"), "Renamed");
  EXPECT_EQ(text("SELECT current_period_start || ' ' || current_period_end FROM subscriptions"), period);
  // The subscription row follows the service, price included, while the workspace's own plan stays
  // at growth from the first sign-in. The two can therefore differ after a plan change.
  EXPECT_EQ(text("SELECT plan || ' ' || status || ' ' || monthly_price FROM subscriptions"), "pro past_due 49900");
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM workspaces"), 1);

  // Makes a workspace that belongs to someone else. The reply then names it with spaces around the
  // ID, which are trimmed before the lookup.
  seedMember("other", "ws-foreign");
  reply = R"({"token":"","workspace_id":" ws-foreign ","subscription":{"plan":"pro","status":"active"},)"
          R"("api_key":"top-key"})";
  auto foreign = road->loginWithOfficialAccountV2(ctx, "a@b", "pw");
  ASSERT_TRUE(foreign) << foreign.error().message();
  EXPECT_EQ(foreign->workspace.ID, "ws-foreign");
  EXPECT_EQ(text("SELECT plan FROM subscriptions WHERE workspace_id = 'ws-foreign'"), "pro");
  // The fallback of true makes a failed query fail the check instead of passing for "not a
  // member".
  EXPECT_FALSE(repos.workspaces->IsMember(ctx, "ws-foreign", first->user.ID).value_or(true));
  // A key at the top level alone makes the binding; it is stored sealed.
  const std::string stored = text("SELECT api_key FROM workspace_model_bindings WHERE workspace_id = 'ws-foreign'");
  EXPECT_TRUE(platform::sealer::SecretSealer::isSealed(stored)) << stored;
  EXPECT_EQ(sealer->unseal(stored).value_or(""), "top-key");
  EXPECT_EQ(text("SELECT provider || ' ' || routing_mode FROM workspace_model_bindings"), "orbilune single");
}

TEST_F(OfficialRoads, AFailedSubscriptionSyncAnswersItsErrorKeepsTheUserAndWorkspaceAndTheNextSignInCompletes) {
  fake.route("POST", "/auth/login", jsonReply(200, R"({"token":""})"));
  // The trigger makes only inserts into subscriptions fail, so the road gets past the user,
  // workspace and membership before it stops. Its message must come through in the returned error.
  ASSERT_TRUE(store.db->exec(ctx,
                             "CREATE TRIGGER refuse_sub BEFORE INSERT ON subscriptions "
                             "BEGIN SELECT RAISE(ABORT, 'disk refused subscriptions'); END"));
  const auto road = service(atFake());
  auto failed = road->loginWithOfficialAccountV2(ctx, "a@b", "pw");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().message().find("disk refused subscriptions"), std::string::npos);
  // What was stored before the failure is not rolled back, but no session is made, so the caller
  // is not signed in.
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM users"), 1);
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM workspace_members"), 1);
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM auth_sessions"), 0);

  ASSERT_TRUE(store.db->exec(ctx, "DROP TRIGGER refuse_sub"));
  auto retried = road->loginWithOfficialAccountV2(ctx, "a@b", "pw");
  ASSERT_TRUE(retried) << retried.error().message();
  // The retry finds the membership left by the failed attempt and reuses its workspace, so there
  // is still just one.
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM workspaces"), 1);
  // A sign-in reply without any subscription is stored as plan and status "free" with 50 leads,
  // unlike sign-up, which falls back to the starter trial with 200.
  EXPECT_EQ(text("SELECT plan || ' ' || status || ' ' || lead_limit FROM subscriptions"), "free free 50");
}

}  // namespace
}  // namespace orbilune::service::workspace::access::testing
