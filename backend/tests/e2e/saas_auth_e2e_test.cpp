// Local sign-up, sign-in, sessions and the caller's workspaces through the
// real binary: accounts made over HTTP, what the server stored read back
// from its database file.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "pkg/platform/crypto.h"
#include "tests/e2e/workspace_server.h"
#include "tests/harness/db_view.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"
#include "tests/harness/workspace_seed.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

constexpr const char* kAnnSignUp = R"({"name":" Ann ","email":" Ann@X.io ","password":"12345678"})";

// Unlike a server with seeded members, this one starts without accounts. The directory is declared
// before the server, so it is destroyed after it and the files outlive the process that uses them.
class AccountServer {
 public:
  // The migrations must be in the directory before the server starts. A failed start is kept in
  // started instead of thrown, so each test has to assert it first.
  AccountServer() {
    dir_.installMigrations();
    server_.emplace(dir_, deadGatewayOptions());
    started = server_->start();
  }

  std::filesystem::path dbFile() const { return dir_.cfgDir() / "orbilune.db"; }
  HttpProbe probe() const { return server_->probe(); }
  // Without headers the request carries no token, so it is made by a caller who isn't signed in.
  ProbeReply post(const std::string& path, const std::string& body, const HeaderList& headers = {}) const {
    return probe().post(path, body, headers);
  }
  ProbeReply get(const std::string& path, const HeaderList& headers = {}) const { return probe().get(path, headers); }
  // Opens the database anew on each call, so it sees what the server has written up to then. The
  // result is text, which is why tests compare it with "1" and not 1. at(0) throws when the query
  // gives no row; COUNT(*) gives one even for an empty table.
  std::string count(const std::string& sql) const { return DbView(dbFile()).column(sql).at(0); }
  int stop() { return server_->stop(); }

  ::testing::AssertionResult started = ::testing::AssertionFailure();

 private:
  TempServerDir dir_;
  // Optional because the process object may only be made in the constructor's body, after the
  // migrations are installed.
  std::optional<ServerProcess> server_;
};

TEST(SaaSAuthE2E, ASignUpStoresTheNormalisedAccountABcryptHashAndOnlyTheTokensDigest) {
  AccountServer s;
  ASSERT_TRUE(s.started);
  const ProbeReply r = s.post("/api/saas/auth/register", kAnnSignUp);
  ASSERT_EQ(r.status, 201) << r.body;
  const json d = data(r);
  const std::string token = d["token"];
  // 64 lower-case hex digits, which is 32 bytes.
  EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{64}"))) << token;
  // The whole object is compared, so an extra field, such as a password hash, would fail. The id
  // is copied from the answer because it can't be known beforehand.
  EXPECT_EQ(d["user"], json({{"id", d["user"]["id"]}, {"name", "Ann"}, {"email", "ann@x.io"}}));
  EXPECT_EQ(d["workspace"]["name"], "Ann Workspace");
  EXPECT_EQ(d["workspace"]["owner_id"], d["user"]["id"]);
  EXPECT_EQ(d["workspace"]["plan"], "starter");

  DbView db(s.dbFile());
  EXPECT_EQ(db.column("SELECT email FROM users"), std::vector<std::string>{"ann@x.io"});
  const std::string hash = db.column("SELECT password_hash FROM users").at(0);
  // The prefix names the bcrypt form and its cost, 10. A change of cost must be made here too.
  EXPECT_TRUE(hash.starts_with("$2b$10$")) << hash;
  // The stored value is the SHA-256 of the token the client got. The row can be found from a
  // token, but the token can't be read back from the row.
  EXPECT_EQ(db.column("SELECT token_hash FROM auth_sessions"), std::vector<std::string>{platform::sha256Hex(token)});
  // The first workspace came with everything a workspace owns.
  const std::string ws = d["workspace"]["id"];
  // The queries for one workspace return exactly one row each: its owner, a trial subscription and
  // a model binding.
  EXPECT_EQ(db.column("SELECT role FROM workspace_members WHERE workspace_id = '" + ws + "'"),
            std::vector<std::string>{"owner"});
  EXPECT_EQ(db.column("SELECT status FROM subscriptions WHERE workspace_id = '" + ws + "'"),
            std::vector<std::string>{"trialing"});
  EXPECT_EQ(db.column("SELECT provider FROM workspace_model_bindings WHERE workspace_id = '" + ws + "'"),
            std::vector<std::string>{"orbilune"});
  EXPECT_EQ(s.stop(), 0);
}

TEST(SaaSAuthE2E, RefusedSignUpsStoreNothing) {
  AccountServer s;
  ASSERT_TRUE(s.started);
  ASSERT_EQ(s.post("/api/saas/auth/register", kAnnSignUp).status, 201);

  const std::string kRequired = errorBody("name, email and password with at least 8 characters are required");
  // 73 bytes, one more than the longest password accepted; bcrypt itself works on no more than 72.
  const std::string over72(73, 'p');
  const std::string kPassword = errorBody("password must be at most 72 bytes and contain no NUL");
  const std::string kField = errorBody("invalid email or name");
  struct Case {
    std::string body;
    long status;
    std::string answer;
  };
  const Case cases[] = {
      {R"({"name":"Ann","email":"ANN@x.IO","password":"abcdefgh"})", 409, errorBody("email already registered")},
      {R"({"name":"Bo","email":"bo@x.io","password":"1234567"})", 400, kRequired},
      {R"({"name":"  ","email":"bo@x.io","password":"12345678"})", 400, kRequired},
      {R"({"name":"Bo","email":" ","password":"12345678"})", 400, kRequired},
      {R"({"name":"Bo","email":"bo@x.io","password":")" + over72 + R"("})", 400, kPassword},
      {R"({"name":"Bo","email":"bo@x.io","password":"1234\u00005678"})", 400, kPassword},
      {R"({"name":"Bo","email":")" + std::string(250, 'b') + R"(@x.io","password":"12345678"})", 400, kField},
      {R"({"name":")" + std::string(201, 'n') + R"(","email":"bo@x.io","password":"12345678"})", 400, kField},
      {R"({"name":"B\u0001o","email":"bo@x.io","password":"12345678"})", 400, kField},
      {"not json", 400, errorBody("invalid request body")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const ProbeReply r = s.post("/api/saas/auth/register", c.body);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(r.body, c.answer);
  }
  // Still only Ann and her workspace: no refusal left a row in either table.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM users"), "1");
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM workspaces"), "1");

  // The minimum counts bytes: exactly 8 passes, and so do three Chinese characters (9 bytes).
  EXPECT_EQ(s.post("/api/saas/auth/register", R"({"name":"Cy","email":"cy@x.io","password":"abcdefgh"})").status,
            201);
  EXPECT_EQ(s.post("/api/saas/auth/register", R"({"name":"Di","email":"di@x.io","password":"密码好"})").status, 201);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM users"), "3");
}

TEST(SaaSAuthE2E, EachSignInIsItsOwnSessionAndSigningOutEndsOnlyThatOne) {
  AccountServer s;
  ASSERT_TRUE(s.started);
  const ProbeReply signUp = s.post("/api/saas/auth/register", kAnnSignUp);
  ASSERT_EQ(signUp.status, 201) << signUp.body;
  const std::string first = data(signUp)["token"];
  const ProbeReply signIn = s.post("/api/saas/auth/login", R"({"email":"ANN@x.io","password":"12345678"})");
  ASSERT_EQ(signIn.status, 200) << signIn.body;
  const std::string second = data(signIn)["token"];
  // A sign-in makes a new token and doesn't hand out the one from the sign-up.
  EXPECT_NE(second, first);
  // It leads to the same workspace, though, so signing in creates no second one.
  EXPECT_EQ(data(signIn)["workspace"], data(signUp)["workspace"]);

  // Both tokens must work at the same time: the second sign-in doesn't end the first session. The
  // answer names the user and workspace but doesn't repeat the token.
  for (const std::string& token : {first, second}) {
    const ProbeReply me = s.get("/api/saas/auth/me", bearer(token));
    ASSERT_EQ(me.status, 200) << me.body;
    EXPECT_FALSE(data(me).contains("token")) << me.body;
    EXPECT_EQ(data(me)["user"]["email"], "ann@x.io");
    EXPECT_EQ(data(me)["workspace"]["name"], "Ann Workspace");
  }

  const ProbeReply out = s.post("/api/saas/auth/logout", "", bearer(first));
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(out.body, R"({"data":{"ok":true}})");
  // The token is refused on the very next request, with the same answer as a request without one.
  const ProbeReply gone = s.get("/api/saas/auth/me", bearer(first));
  EXPECT_EQ(gone.status, 401);
  EXPECT_EQ(gone.body, errorBody("authentication required"));
  EXPECT_EQ(s.get("/api/saas/auth/me", bearer(second)).status, 200);
  // Signing out without a token, or with an unknown one, changes nothing and still answers ok.
  EXPECT_EQ(s.post("/api/saas/auth/logout", "").body, R"({"data":{"ok":true}})");
  EXPECT_EQ(s.post("/api/saas/auth/logout", "", bearer("unknown")).body, R"({"data":{"ok":true}})");
  // Two sessions less the one signed out: its row is deleted, not just marked, and the two
  // sign-outs without a known token removed nothing.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM auth_sessions"), "1");
  EXPECT_EQ(s.get("/api/saas/auth/me").body, errorBody("authentication required"));
}

TEST(SaaSAuthE2E, AWrongPasswordAndAnUnknownEmailGetTheSameRefusal) {
  AccountServer s;
  ASSERT_TRUE(s.started);
  ASSERT_EQ(s.post("/api/saas/auth/register", kAnnSignUp).status, 201);
  // A wrong password, an unknown address and an empty object. The last gets the same 401 too, not
  // a 400 for missing fields, so the answer doesn't tell which part was wrong.
  for (const char* body : {R"({"email":"ann@x.io","password":"12345679"})",
                           R"({"email":"nobody@x.io","password":"12345678"})", R"({})"}) {
    SCOPED_TRACE(body);
    const ProbeReply r = s.post("/api/saas/auth/login", body);
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.body, errorBody("invalid email or password"));
  }
  // The one session is from the sign-up; the refused sign-ins made none.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM auth_sessions"), "1");
}

// Ten refusals for one e-mail from this peer: the eleventh try gets 429 with
// the wait, the right password too, with or without an account.
TEST(SaaSAuthE2E, TheEleventhRefusalFromOnePeerGets429WithRetryAfter) {
  AccountServer s;
  ASSERT_TRUE(s.started);
  ASSERT_EQ(s.post("/api/saas/auth/register", kAnnSignUp).status, 201);
  const std::string locked = errorBody("too many sign-in attempts, try again later");
  // Refusals are counted per e-mail: the unknown address starts again with ten 401s although Ann's
  // is already locked for the same peer.
  for (const char* email : {"ann@x.io", "nobody@x.io"}) {
    SCOPED_TRACE(email);
    const std::string wrong = std::string(R"({"email":")") + email + R"(","password":"wrong-one"})";
    // Asserts, since a refusal that comes too early or too late would make the checks on the
    // eleventh try meaningless.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(s.post("/api/saas/auth/login", wrong).status, 401) << i;
    const ProbeReply r = s.post("/api/saas/auth/login", wrong);
    EXPECT_EQ(r.status, 429);
    EXPECT_EQ(r.body, locked);
    // A missing header reads as 0 and fails the lower bound.
    const int wait = std::stoi(r.header("Retry-After").value_or("0"));
    // The wait is close to 900 seconds, 15 minutes; the few seconds of room are for the time the
    // tries themselves take.
    EXPECT_GT(wait, 890);
    EXPECT_LE(wait, 900);
  }
  // The password is right, so the lock must be checked apart from it: no session is made until the
  // wait is over.
  const ProbeReply right = s.post("/api/saas/auth/login", R"({"email":"ann@x.io","password":"12345678"})");
  EXPECT_EQ(right.status, 429);
  EXPECT_TRUE(right.header("Retry-After").has_value());
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM auth_sessions"), "1");
}

// Sign-ins wait on a pool of their own: 256 at once leave the other routes
// answering.
TEST(SaaSAuthE2E, ACrowdOfSignInsLeavesOtherRoutesAnswering) {
  AccountServer s;
  ASSERT_TRUE(s.started);
  ASSERT_EQ(s.post("/api/saas/auth/register", kAnnSignUp).status, 201);
  constexpr int kCrowd = 256;
  // Atomic because every thread of the crowd adds to it while the main thread reads it.
  std::atomic<int> signedIn{0};
  std::vector<std::thread> crowd;
  for (int i = 0; i < kCrowd; ++i) {
    crowd.emplace_back([&] {
      // A probe of its own for each thread, with a long timeout: hashing is slow by design, so the
      // last in the queue may wait far longer than a usual request.
      const HttpProbe slow(s.probe().baseUrl(), std::chrono::seconds(120));
      if (slow.post("/api/saas/auth/login", R"({"email":"ann@x.io","password":"12345678"})").status == 200) ++signedIn;
    });
  }
  // While they queue, every try at another route answers in time.
  const HttpProbe quick(s.probe().baseUrl(), std::chrono::seconds(2));
  // The checks from here to the joins must be EXPECT. An ASSERT would leave the test with threads
  // still joinable, and destroying those ends the whole test program.
  for (int i = 0; i < 10; ++i) {
    const ProbeReply r = quick.get("/agents");
    EXPECT_EQ(r.status, 200) << i << " " << r.error;
  }
  // Guards the test against proving nothing: if all 256 sign-ins were done by now, the tries above
  // may have met an idle server.
  EXPECT_LT(signedIn.load(), kCrowd) << "the crowd was done before the tries: nothing was shown";
  for (auto& t : crowd) t.join();
  // Read after the joins, so the count is final: the queue delays sign-ins but drops none.
  EXPECT_EQ(signedIn.load(), kCrowd);
}

TEST(SaaSAuthE2E, ANewWorkspaceBelongsToTheCallerAndOwnsItsSubscriptionAndBindingAtOnce) {
  AccountServer s;
  ASSERT_TRUE(s.started);
  const ProbeReply signUp = s.post("/api/saas/auth/register", kAnnSignUp);
  ASSERT_EQ(signUp.status, 201);
  const std::string token = data(signUp)["token"];
  const std::string ann = data(signUp)["user"]["id"];
  const std::string firstWs = data(signUp)["workspace"]["id"];

  // The owner fields in the body must have no effect: the owner is whoever the token belongs to.
  // The name is blanks only and is stored as sent, unlike the name in a sign-up, which is trimmed.
  const ProbeReply made =
      s.post("/api/saas/workspaces", R"({"name":"   ","owner_email":"x@y","owner_name":"X"})", bearer(token));
  ASSERT_EQ(made.status, 201) << made.body;
  const json ws = data(made);
  EXPECT_EQ(ws["name"], "   ");
  EXPECT_EQ(ws["owner_id"], ann);
  EXPECT_EQ(ws["plan"], "starter");
  const std::string id = ws["id"];
  // Stored with the workspace, not made later by the billing read.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM subscriptions WHERE workspace_id = '" + id + "'"), "1");
  // Both counts are taken before the first read of billing or binding, so those reads can't be
  // what made the rows.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM workspace_model_bindings WHERE workspace_id = '" + id + "'"), "1");

  const ProbeReply billing = s.get("/api/saas/workspaces/" + id + "/billing", bearer(token));
  ASSERT_EQ(billing.status, 200) << billing.body;
  EXPECT_EQ(data(billing)["limits"], json::parse(R"({"ai_execution":100,"content_plan":30,"lead":200})"));
  EXPECT_EQ(data(billing)["subscription"]["monthly_price"], 0);
  const ProbeReply binding = s.get("/api/saas/workspaces/" + id + "/model-binding", bearer(token));
  ASSERT_EQ(binding.status, 200) << binding.body;
  // The binding in effect is the workspace's own, the one stored when it was created.
  EXPECT_EQ(data(binding)["effective_source"], "workspace_binding");

  // A third workspace, and one of someone else's where Ann is a plain member.
  const ProbeReply third = s.post("/api/saas/workspaces", R"({"name":"Third"})", bearer(token));
  ASSERT_EQ(third.status, 201);
  {
    // The inner scope closes the seeding connection before the server is asked for the list.
    DbSeed seed(s.dbFile());
    seedUser(seed, "other", "other@x.io");
    seedWorkspace(seed, "ws-other", "other");
    // Moved back by a day, 86400 seconds, so that this workspace is clearly older than Ann's three
    // even though it was stored last.
    seed.exec("UPDATE workspaces SET created_at = ? WHERE id = 'ws-other'", {unixNow() - 86400});
    seedMembership(seed, "ws-other", ann, "editor");
  }
  const ProbeReply list = s.get("/api/saas/workspaces", bearer(token));
  ASSERT_EQ(list.status, 200) << list.body;
  std::vector<std::string> ids;
  for (const json& w : data(list)) ids.push_back(w["id"]);
  // Newest first by creation time, with workspaces where Ann is only an editor listed beside her
  // own.
  EXPECT_EQ(ids, (std::vector<std::string>{data(third)["id"], id, firstWs, "ws-other"}));

  struct Case {
    std::string body;
    std::string answer;
  };
  // An empty body counts as a missing name and not as broken JSON. An empty name is refused,
  // although the three blanks above were taken.
  for (const Case& c : {Case{"", errorBody("name is required")}, Case{R"({"name":""})", errorBody("name is required")},
                        Case{"not json", errorBody("invalid request body")}}) {
    SCOPED_TRACE(c.body);
    const ProbeReply r = s.post("/api/saas/workspaces", c.body, bearer(token));
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, c.answer);
  }
  EXPECT_EQ(s.get("/api/saas/workspaces").body, errorBody("authentication required"));
  EXPECT_EQ(s.post("/api/saas/workspaces", R"({"name":"X"})").status, 401);
  // Ann's first, the blank one, "Third" and the seeded one: the refused creations added none.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM workspaces"), "4");
}

TEST(SaaSAuthE2E, TheDesktopSessionNamesTheSignedInUserToThisMachineOnly) {
  AccountServer s;
  ASSERT_TRUE(s.started);
  const ProbeReply none = s.get("/api/saas/auth/desktop-session");
  EXPECT_EQ(none.status, 200);
  // With nobody signed in the answer is still 200, as the app also uses it to see that the server
  // is there. It holds no user or workspace at all.
  EXPECT_EQ(none.body, R"({"data":{"logged_in":false,"local_server":{"status":"online"}}})");

  ASSERT_EQ(s.post("/api/saas/auth/register", kAnnSignUp).status, 201);
  // Leaves two live sessions for the same user; the request below sends no token, so the server
  // picks the session itself.
  ASSERT_EQ(s.post("/api/saas/auth/login", R"({"email":"ann@x.io","password":"12345678"})").status, 200);
  const ProbeReply r = s.get("/api/saas/auth/desktop-session");
  ASSERT_EQ(r.status, 200) << r.body;
  // Searches the raw text for the word, so neither a token nor any field with "token" in its name
  // may appear.
  EXPECT_EQ(r.body.find("token"), std::string::npos) << r.body;
  const json d = data(r);
  EXPECT_EQ(d["logged_in"], true);
  EXPECT_EQ(d["user"]["email"], "ann@x.io");
  EXPECT_EQ(d["workspace"]["name"], "Ann Workspace");
  EXPECT_EQ(d["subscription"]["plan"], "starter");
  EXPECT_EQ(d["subscription"]["workspace_id"], d["workspace"]["id"]);
  EXPECT_EQ(d["local_server"]["status"], "online");
  EXPECT_TRUE(d["local_server"].contains("detected_at")) << r.body;
  EXPECT_TRUE(d.contains("expires_at")) << r.body;

  // A web page, even one served from this machine, is not the desktop app.
  for (const char* origin : {"http://evil.example", "http://127.0.0.1:5173"}) {
    // Browsers add the Origin header themselves, so its presence marks a web page. The loopback
    // origin is in the list to show that coming from the same machine is no exception.
    SCOPED_TRACE(origin);
    const ProbeReply page = s.get("/api/saas/auth/desktop-session", {{"Origin", origin}});
    // A session exists by now, so the 403 is due to the header alone. The body has the form
    // {"message"}, not the one errorBody() gives.
    EXPECT_EQ(page.status, 403);
    EXPECT_EQ(page.body, R"({"message":"Forbidden"})");
  }
}

}  // namespace
}  // namespace orbilune::testing
