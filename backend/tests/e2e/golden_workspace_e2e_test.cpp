// The workspace API's answers and refusals, byte for byte against
// tests/e2e/golden/workspace_*.txt: one success of each route family and the
// refusals it has (a body that does not parse, a missing field, an unknown
// id, a conflict, no model, an outside service that refuses or is not
// there), and the access refusals every workspace route shares. Each family
// is a table of calls played in order on one server.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/golden_answer.h"
#include "tests/e2e/workspace_server.h"
#include "tests/harness/dead_end_port.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"
#include "tests/harness/workspace_seed.h"

namespace orbilune::testing {
namespace {

using Json = nlohmann::json;

// Plays tables of HTTP calls against a freshly started server and compares the text of what was
// sent and answered with a stored golden text. GoldenWorkspace starts the server and seeds the
// extra callers; its play method fills kept ids into a call, sends it, records it in a
// GoldenTranscript and gives random tokens fixed names. The kept ids and the token counter live in
// the fixture, so the order of calls matters: a call that keeps an id has to come before those
// that use it. A test first asserts that the server started, and it compares the transcript with
// expectGolden and expects the server to stop with 0.
constexpr const char* kOutsiderToken = "token-of-ws-2";
constexpr const char* kMemberToken = "token-of-a-plain-member";
// Belongs to a session that does exist but has run out, which is a different case from a token the
// server has no row for, such as "no-such-token" below.
constexpr const char* kExpiredToken = "token-that-expired";

// One row of a table, filled by position: method, path, body, keep, headers. The defaults let a
// row stop early, but a row that sets headers has to write {} for the body and the kept name it
// skips.
struct Call {
  std::string method;
  // Under /api/saas/workspaces/ws-1/ unless it starts with "/"; "{name}"
  // here and in the body stands for the id kept under that name.
  std::string path;
  // An omitted body is the empty string, which is not the same request as "{}"; tables write "{}"
  // when they mean an empty JSON object.
  std::string body = {};
  // The answer's data.id is kept under this name.
  std::string keep = {};
  // The owner of ws-1 signs the call unless these are given.
  std::optional<HeaderList> headers = std::nullopt;
};

// Replaces the marks of the ids kept so far and leaves any other text as it is, so a mark whose
// name was not kept yet goes out literally. With brand kept as b-1, "brands/{brand}" becomes
// "brands/b-1". JSON braces survive because a mark needs the bare name between them:
// {"id":"{box}"} has only its inner {box} replaced, and "{}" stays whole since play does not keep
// an id under an empty name.
std::string withIds(std::string text, const std::map<std::string, std::string>& ids) {
  for (const auto& [name, id] : ids) {
    const std::string mark = "{" + name + "}";
    // The search resumes behind the inserted id, not at its start, so an id that contained its own
    // mark could not make the loop run forever. In "brands/{brand}" the mark is found at 7, and
    // with the id b-1 the next search starts at 10.
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + id.size())) {
      text.replace(at, mark.size(), id);
    }
  }
  return text;
}

// A signed-in server whose ws-1 also has a plain member and an expired
// session, and whose other workspace ws-2 has an owner of its own.
class GoldenWorkspace : public SignedInServer {
 public:
  // The base class starts the server while it is being constructed, so everything the server reads
  // at start, the yaml and the environment, has to be ready in the initializer list. The callers
  // are seeded afterwards, in the body.
  explicit GoldenWorkspace(std::string yaml = "", ServerOptions options = deadGatewayOptions())
      : SignedInServer(std::move(yaml), withUtc(std::move(options))) {
    // Without a running server there is nothing to seed for. The constructor returns quietly and
    // leaves the failure to the test's own ASSERT_TRUE on started.
    if (!started) return;
    seedSignedInMember(seed(), {.userID = "user-2", .workspaceID = "ws-2", .token = kOutsiderToken});
    // This user joins a workspace that exists already, hence createWorkspace = false; the outsider
    // above gets ws-2 created along with the user.
    seedSignedInMember(seed(), {.userID = "user-3", .role = "member", .token = kMemberToken, .createWorkspace = false});
    // The expiry lies 60 before the current time, so the session has already run out when the
    // first call is sent, with no waiting and no dependence on the speed of the test.
    seedSession(seed(), "user-1", kExpiredToken, unixNow() - 60);
  }

  // The server's directory differs from run to run, so its path is written as <dir>; otherwise an
  // answer that mentions a file could not match a fixed text. Further replacements are added with
  // hide.
  GoldenTranscript transcript() const { return GoldenTranscript({{root().string(), "<dir>"}}); }

  // Sends the calls one after another and adds them to the transcript. It can be called several
  // times on one fixture: ids and token numbers carry over, which lets a test do something between
  // two tables, such as restamping rows.
  void play(GoldenTranscript& t, const std::vector<Call>& calls) {
    for (const Call& c : calls) {
      const std::string rest = withIds(c.path, ids_);
      // The ids are filled in before the first character decides: "brands" goes to ws-1, while
      // "/api/saas/auth/me" is sent as written. The class name in front of path( is needed,
      // because the string being declared here has the same name and would hide the inherited
      // function.
      const std::string path = rest.starts_with("/") ? rest : SignedInServer::path("ws-1", rest);
      const std::string sent = withIds(c.body, ids_);
      // No headers given and an empty list are two different things. nullopt falls back to the
      // owner's token, whereas HeaderList{} is a value of its own and sends the call without a
      // signature.
      const ProbeReply r = probe().request(c.method, path, sent, c.headers.value_or(bearer(owner.token)));
      // A failed exchange is reported with its method and path but does not end the play, so the
      // later calls still run and the transcript shows how far the failure reached.
      EXPECT_TRUE(r.error.empty()) << c.method << " " << path << ": " << r.error;
      t.record(c.method, path, sent, r);
      // A session's token is random: each one handed out gets a name of its own.
      const Json answer = body(r);
      // The checks run from the outside in, because reading a key of a JSON value that is not an
      // object, or a key that is absent from a const one, is an error in nlohmann::json. Replies
      // that do not parse to an object, and those whose data is a list, are passed over here.
      if (answer.is_object() && answer.contains("data") && answer["data"].is_object()) {
        const std::string token = answer["data"].value("token", std::string());
        // The reply is already recorded at this point, so the replacement has to reach text that
        // is in the transcript before hide is called. Texts of 8 characters or fewer are left
        // alone; replacing something that short could also hit unrelated words. The counter is
        // raised first, so the first token found becomes <token-1>.
        if (!token.empty() && token.size() > 8) t.hide(token, "<token-" + std::to_string(++tokens_) + ">");
      }
      if (!c.keep.empty()) {
        // An answer without an id still sets the name, to "<no id>". Later paths then show that
        // text, which points back to the creation that went wrong. Keeping a name a second time
        // replaces the earlier id.
        ids_[c.keep] = data(r).value("id", std::string("<no id>"));
      }
    }
  }

 private:
  // Static because it runs before the base class is constructed, when a member function of the
  // object must not be called yet. It overwrites a TZ already present in the options, so times the
  // server prints in local time come out the same on machines in different zones.
  static ServerOptions withUtc(ServerOptions options) {
    options.env["TZ"] = "UTC";
    return options;
  }
  // Names from Call::keep to the ids the server gave out. It starts empty with a new fixture, so
  // an id cannot be carried from one server to the next.
  std::map<std::string, std::string> ids_;
  int tokens_ = 0;
};

HeaderList as(const std::string& token) { return bearer(token); }

// Ann's registration is sent by hand rather than through play, because her token is needed to
// build the rows that follow: as(token) is evaluated when the table is made, before its first call
// goes out. Doing it here also gives the token a name of its own instead of a number.
TEST(GoldenWorkspaceE2E, SessionsAndTheWorkspaceList) {
  GoldenWorkspace s;
  ASSERT_TRUE(s.started);
  GoldenTranscript t = s.transcript();
  const std::string ann = R"({"name":"Ann","email":"ann@x.io","password":"12345678"})";
  const ProbeReply made = s.probe().post("/api/saas/auth/register", ann);
  t.record("POST", "/api/saas/auth/register", ann, made);
  const std::string token = data(made).value("token", std::string());
  t.hide(token, "<ann's token>");
  // Ann exists by now, so sending her registration again is the conflict case. The rows carry
  // HeaderList{} because leaving the headers out would sign them as the owner of ws-1. The refused
  // passwords lie at both ends, 5 characters in "short" and 80 in the repeated p, and the login
  // rows tell a wrong password from an unknown address.
  s.play(t, {
                {"POST", "/api/saas/auth/register", ann, {}, HeaderList{}},
                {"POST", "/api/saas/auth/register", R"({"name":"Bo","email":"bo@x.io","password":"short"})", {},
                 HeaderList{}},
                {"POST", "/api/saas/auth/register", R"({"name":"Bo","email":"bo@x.io"})", {}, HeaderList{}},
                {"POST", "/api/saas/auth/register",
                 R"({"name":"Bo","email":"bo@x.io","password":")" + std::string(80, 'p') + R"("})", {},
                 HeaderList{}},
                {"POST", "/api/saas/auth/register", R"({"name":"Bo","email":"no-at-sign","password":"12345678"})",
                 {}, HeaderList{}},
                {"POST", "/api/saas/auth/register", "{not json", {}, HeaderList{}},
                {"POST", "/api/saas/auth/login", R"({"email":"ann@x.io","password":"wrong-password"})", {},
                 HeaderList{}},
                {"POST", "/api/saas/auth/login", R"({"email":"nobody@x.io","password":"12345678"})", {},
                 HeaderList{}},
                {"POST", "/api/saas/auth/login", "[1,2", {}, HeaderList{}},
                {"GET", "/api/saas/auth/me", {}, {}, as(token)},
                {"GET", "/api/saas/auth/me", {}, {}, HeaderList{}},
            });
  // The desktop session is the newest; rows of one second are told apart by their order.
  restampInRowOrder(s.dbFile(), "auth_sessions");
  // The order carries the meaning. The workspaces are listed before "Second" is added, and the
  // token is used once more right after its logout, to record what a closed session is answered.
  // The last row logs out with no session at all.
  s.play(t, {
                {"GET", "/api/saas/auth/desktop-session", {}, {}, as(token)},
                {"GET", "/api/saas/auth/desktop-session", {}, {}, HeaderList{}},
                {"GET", "/api/saas/workspaces", {}, {}, as(token)},
                {"GET", "/api/saas/workspaces", {}, {}, HeaderList{}},
                {"POST", "/api/saas/workspaces", R"({"name":"Second"})", {}, as(token)},
                {"POST", "/api/saas/workspaces", R"({"name":"   "})", {}, as(token)},
                {"POST", "/api/saas/workspaces", "{not json", {}, as(token)},
                {"POST", "/api/saas/workspaces", R"({"name":"Third"})", {}, HeaderList{}},
                {"POST", "/api/saas/auth/logout", {}, {}, as(token)},
                {"GET", "/api/saas/auth/me", {}, {}, as(token)},
                {"POST", "/api/saas/auth/logout", {}, {}, HeaderList{}},
            });
  // Workspaces created within one second would tie when ordered by time. Restamping them in row
  // order settles the tie before the login below is answered and recorded.
  restampInRowOrder(s.dbFile(), "workspaces");
  // The address differs from the registered one in case alone, so this answer records how the
  // login compares addresses. Ann's earlier session is logged out by now.
  s.play(t, {{"POST", "/api/saas/auth/login", R"({"email":"ANN@x.io","password":"12345678"})", {}, HeaderList{}}});
  expectGolden("workspace_session", t);
  EXPECT_EQ(s.stop(), 0);
}

// The refusals every workspace route shares, on a plain route, on the
// model-admin route and on a model-backed route.
TEST(GoldenWorkspaceE2E, AccessRefusals) {
  GoldenWorkspace s;
  ASSERT_TRUE(s.started);
  GoldenTranscript t = s.transcript();
  // The bare token is needed because some rows below put it behind a different scheme. There the
  // token itself is valid, so the form of the header is the one thing that can be refused.
  const std::string owner = s.owner.token;
  std::vector<Call> calls;
  // Nine calls for each of the two routes, 18 in all, with the same callers in the same order, so
  // that the two blocks in the golden text can be compared line by line.
  for (const std::string& route : {std::string("billing"), std::string("model-binding")}) {
    calls.push_back({"GET", route, {}, {}, HeaderList{}});
    calls.push_back({"GET", route, {}, {}, HeaderList{{"Authorization", "Basic " + owner}}});
    calls.push_back({"GET", route, {}, {}, HeaderList{{"Authorization", "bearer " + owner}}});
    calls.push_back({"GET", route, {}, {}, HeaderList{{"Authorization", "Bearer"}}});
    calls.push_back({"GET", route, {}, {}, as("no-such-token")});
    calls.push_back({"GET", route, {}, {}, as(kExpiredToken)});
    calls.push_back({"GET", route, {}, {}, as(kOutsiderToken)});
    // The last {} leaves the optional empty, so this call is signed by the owner of ws-1, unlike
    // the HeaderList{} rows. A valid session thus asks for a workspace that the fixture does not
    // seed.
    calls.push_back({"GET", "/api/saas/workspaces/ws-9/" + route, {}, {}, {}});
    calls.push_back({"GET", route, {}, {}, as(kMemberToken)});
  }
  // The same body is sent by four callers, and the owner comes last, so a change the owner makes
  // cannot influence the three answers before it. The loop variable is a HeaderList, so even the
  // empty one reaches the Call as a given value and stays unsigned.
  for (const auto& headers : {HeaderList{}, as(kOutsiderToken), as(kMemberToken), as(owner)}) {
    calls.push_back({"PATCH", "model-binding", R"({"default_model":"m"})", {}, headers});
  }
  // Neither "b" nor "p" was created in this test. An answer about an unknown brand or plan would
  // therefore show that a caller got past the access check. With these 6 calls the table has 18 +
  // 4 + 6 = 28.
  for (const auto& headers : {HeaderList{}, as(kExpiredToken), as(kOutsiderToken)}) {
    calls.push_back({"POST", "content-assets/generate", R"({"brand_id":"b","plan_id":"p"})", {}, headers});
    calls.push_back({"POST", "brands", R"({"name":"B"})", {}, headers});
  }
  s.play(t, calls);
  expectGolden("workspace_access", t);
  EXPECT_EQ(s.stop(), 0);
}

// Every route under a workspace, called by someone without a session, by
// someone outside the workspace and by a plain member: each refuses the
// first two before it reads the body, and only the model-admin route the
// third.
TEST(GoldenWorkspaceE2E, EveryWorkspaceRouteRefusesCallersWithoutAccess) {
  GoldenWorkspace s;
  ASSERT_TRUE(s.started);
  // The calls are built from the route list rather than from a fixed table, so a route added under
  // a workspace changes the transcript, and the golden text has to be renewed with it.
  const auto routes = readRoutes();
  ASSERT_TRUE(routes) << routes.error().message();
  constexpr std::string_view kPrefix = "/api/saas/workspaces/:workspaceId/";
  std::vector<Call> calls;
  for (const RouteEntry& route : *routes) {
    // Routes outside a workspace, such as the sign-in routes or the workspace list itself, have no
    // workspace id to check and do not start with the prefix.
    if (!route.path.starts_with(kPrefix)) continue;
    // Cutting off the prefix also removes the :workspaceId parameter, which ws-1 replaces. What
    // remains of the pattern goes through concretePath to become something that can be requested.
    const std::string path = "/api/saas/workspaces/ws-1/" + concretePath(route.path.substr(kPrefix.size()));
    // The broken body makes the order of checks visible: a route that parsed first would answer
    // the outsider with a parse error instead of an access refusal.
    const std::string sent = route.method == "GET" ? "" : "{not json";
    calls.push_back({route.method, path, sent, {}, HeaderList{}});
    calls.push_back({route.method, path, sent, {}, as(kOutsiderToken)});
    // A GET gives two calls and other methods three. Two GET routes and one POST route would add 2
    // + 2 + 3 = 7 calls.
    if (route.method != "GET") calls.push_back({route.method, path, sent, {}, as(kMemberToken)});
  }
  GoldenTranscript t = s.transcript();
  s.play(t, calls);
  expectGolden("workspace_access_every_route", t);
  EXPECT_EQ(s.stop(), 0);
}

// One table covers several kinds of records because they build on each other: the plan, the asset
// and the lead carry the brand's id, the asset also the plan's, and the run the playbook's.
TEST(GoldenWorkspaceE2E, RecordFamilies) {
  GoldenWorkspace s;
  ASSERT_TRUE(s.started);
  GoldenTranscript t = s.transcript();
  // Rows meant to be refused keep no name, so they cannot overwrite an id that later rows need.
  // The brand's & and < >, and the Chinese nickname, record how such characters are written in the
  // answers. The plan's time has an offset: 07:08:09+08:00 is 23:08:09 UTC on the day before, so
  // the date in an answer depends on the zone it is written in.
  s.play(t, {
                {"POST", "brands", R"({"name":"Tea & Co","platform":"xhs","positioning":"<calm>"})", "brand"},
                {"POST", "brands", R"({"platform":"douyin"})"},
                {"POST", "brands", "{not json"},
                {"PATCH", "brands/{brand}", R"({"audience":"students"})"},
                {"PATCH", "brands/nope", R"({"audience":"x"})"},
                {"PATCH", "brands/{brand}", R"({"name":7})"},
                {"POST", "content-plans", R"({"brand_id":"{brand}","title":"Plan","platform":"xhs"})", "plan"},
                {"POST", "content-plans", R"({"title":"T"})"},
                {"POST", "content-plans", R"({"brand_id":"{brand}","title":"T","platform":"xhs","scheduled_at":"soon"})"},
                {"PATCH", "content-plans/{plan}", R"({"status":"writing","scheduled_at":"2031-05-06T07:08:09+08:00"})"},
                {"PATCH", "content-plans/nope", "{}"},
                {"POST", "content-assets", R"({"brand_id":"{brand}","plan_id":"{plan}","title":"Asset","body":"b"})",
                 "asset"},
                {"POST", "content-assets", "{}"},
                {"PATCH", "content-assets/{asset}", R"({"status":"approved"})"},
                {"PATCH", "content-assets/nope", "{}"},
                {"POST", "leads", R"({"brand_id":"{brand}","channel":"xhs","nickname":"小王"})", "lead"},
                {"POST", "leads", R"({"brand_id":"{brand}","channel":"xhs"})"},
                {"POST", "leads", R"({"brand_id":"{brand}","channel":"xhs","nickname":"N","next_follow_up_at":"x"})"},
                {"PATCH", "leads/{lead}", R"({"status":"contacted"})"},
                {"PATCH", "leads/nope", "{}"},
                {"PATCH", "leads/{lead}", "{not json"},
                {"POST", "platform-accounts", R"({"platform":"douyin","account_name":"shop"})", "account"},
                {"POST", "platform-accounts", R"({"platform":"douyin"})"},
                {"PATCH", "platform-accounts/{account}", R"({"status":"paused"})"},
                {"PATCH", "platform-accounts/nope", "{}"},
                {"GET", "platform-accounts"},
                {"POST", "playbooks", R"({"name":"Launch","scenario":"new shop","steps":"1. post"})", "playbook"},
                {"POST", "playbooks", R"({"name":"Launch"})"},
                {"PATCH", "playbooks/{playbook}", R"({"status":"archived"})"},
                {"PATCH", "playbooks/nope", "{}"},
                {"POST", "playbook-runs", R"({"playbook_id":"{playbook}","operator":"me","input":"go"})", "run"},
                {"POST", "playbook-runs", R"({"operator":"me"})"},
                {"PATCH", "playbook-runs/{run}", R"({"status":"done","review":"ok"})"},
                {"PATCH", "playbook-runs/nope", "{}"},
                {"GET", "playbook-runs"},
            });
  expectGolden("workspace_records", t);
  EXPECT_EQ(s.stop(), 0);
}

TEST(GoldenWorkspaceE2E, PublishJobsAndComments) {
  GoldenWorkspace s;
  ASSERT_TRUE(s.started);
  GoldenTranscript t = s.transcript();
  // The job is submitted twice, once before its review_status is set to approved and once after,
  // so moving the PATCH would change what both answers record. The list filtered by publish_status
  // follows the second submit, and the comments come last because they refer to the job by its id.
  s.play(t, {
                {"POST", "publish-jobs", R"({"platform":"douyin","title":"Job","caption":"c & <d>"})", "job"},
                {"POST", "publish-jobs", R"({"title":"no platform"})"},
                {"POST", "publish-jobs", R"({"platform":"xhs","scheduled_at":"later"})"},
                {"POST", "publish-jobs", "{not json"},
                {"PATCH", "publish-jobs/{job}", R"({"caption":"new"})"},
                {"PATCH", "publish-jobs/nope", R"({"caption":"new"})"},
                {"POST", "publish-jobs/{job}/submit", "{}"},
                {"POST", "publish-jobs/nope/submit", "{}"},
                {"POST", "publish-jobs/{job}/metrics", R"({"views":10,"recorded_at":"yesterday"})"},
                {"POST", "publish-jobs/{job}/metrics", R"({"views":10,"likes":2,"recorded_at":"2031-01-02T03:04:05Z"})"},
                {"POST", "publish-jobs/nope/metrics", R"({"views":1})"},
                {"PATCH", "publish-jobs/{job}", R"({"review_status":"approved"})"},
                {"POST", "publish-jobs/{job}/submit", R"({"external_publish_id":"ext-1"})"},
                {"GET", "publish-jobs?publish_status=published"},
                {"POST", "platform-comments", R"({"publish_job_id":"{job}","author_name":"A","content":"how much?"})",
                 "comment"},
                {"POST", "platform-comments", R"({"publish_job_id":"{job}"})"},
                {"POST", "platform-comments", R"({"publish_job_id":"nope","content":"hi"})"},
                {"PATCH", "platform-comments/{comment}", R"({"reply_status":"replied"})"},
                {"PATCH", "platform-comments/nope", "{}"},
                {"GET", "platform-comments"},
                {"POST", "platform-comments/generate-reply", R"({"goal":"sell"})"},
                {"POST", "platform-comments/generate-reply", R"({"comment_id":"nope"})"},
                {"POST", "platform-comments/generate-reply", R"({"comment_id":"{comment}"})"},
                {"POST", "platform-comments/generate-reply", "{not json"},
            });
  expectGolden("workspace_publish_jobs", t);
  EXPECT_EQ(s.stop(), 0);
}

TEST(GoldenWorkspaceE2E, TrendsAndHotspots) {
  GoldenWorkspace s;
  ASSERT_TRUE(s.started);
  GoldenTranscript t = s.transcript();
  // The brand comes first because the plan and content rows for the trend name it. trends/refresh
  // is called just with a body that does not parse. The two hotspot rows start with "/" and lie
  // outside the workspace routes; neither carries a session, and the second has an API key
  // instead.
  s.play(t, {
                {"POST", "brands", R"({"name":"Brand"})", "brand"},
                {"POST", "trends", R"({"platform":"xhs","keyword":"spring sale","title":"Sale","heat_score":80})",
                 "trend"},
                {"POST", "trends", R"({"platform":"xhs"})"},
                {"POST", "trends", "{not json"},
                {"PATCH", "trends/{trend}", R"({"status":"planned"})"},
                {"PATCH", "trends/nope", R"({"status":"planned"})"},
                {"PATCH", "trends/{trend}", R"({"heat_score":"x"})"},
                {"GET", "trends"},
                {"GET", "trends/distribution"},
                {"POST", "trends/{trend}/create-plan", R"({"brand_id":"{brand}"})"},
                {"POST", "trends/nope/create-plan", R"({"brand_id":"{brand}"})"},
                {"POST", "trends/{trend}/create-plan", "{not json"},
                {"POST", "trends/{trend}/generate-content", R"({"brand_id":"{brand}"})"},
                {"POST", "trends/nope/generate-content", R"({"brand_id":"{brand}"})"},
                {"POST", "trends/refresh", "{not json"},
                {"GET", "/api/hotspots/query?workspace_id=ws-1", {}, {}, HeaderList{}},
                {"GET", "/api/hotspots/query", {}, {}, HeaderList{{"X-API-Key", "wrong"}}},
            });
  expectGolden("workspace_trends", t);
  EXPECT_EQ(s.stop(), 0);
}

TEST(GoldenWorkspaceE2E, ModelsBillingAndTheDashboard) {
  GoldenWorkspace s;
  ASSERT_TRUE(s.started);
  GoldenTranscript t = s.transcript();
  // Reads are placed around the writes they reflect: model-binding is read before it is patched
  // and model-routes after, and billing is read before the plan is changed. The metrics list, the
  // analytics and the dashboard come at the end, when the brand, the asset and its numbers are in
  // place.
  s.play(t, {
                {"GET", "model-binding"},
                {"PATCH", "model-binding", R"({"api_key":7})"},
                {"PATCH", "model-binding", R"({"provider":"openai","default_model":"m-1"})"},
                {"GET", "model-routes"},
                {"GET", "billing"},
                {"PATCH", "subscription", R"({"plan":"growth"})"},
                {"PATCH", "subscription", R"({"plan":5})"},
                {"PATCH", "/api/saas/workspaces/ws-9/subscription", R"({"plan":"growth"})"},
                {"POST", "brands", R"({"name":"Brand"})", "brand"},
                {"POST", "content-assets", R"({"brand_id":"{brand}","title":"Asset","body":"b"})", "asset"},
                {"POST", "content-metrics", R"({"asset_id":"{asset}","platform":"xhs","views":100,"likes":5})"},
                {"POST", "content-metrics", R"({"platform":"xhs"})"},
                {"POST", "content-metrics", R"({"asset_id":"nope"})"},
                {"POST", "content-metrics", R"({"asset_id":"{asset}","recorded_at":"today"})"},
                {"POST", "content-metrics", "{not json"},
                {"GET", "content-metrics"},
                {"GET", "content-analytics"},
                {"GET", "dashboard"},
            });
  expectGolden("workspace_models_billing", t);
  EXPECT_EQ(s.stop(), 0);
}

// The model-backed routes with no model configured, and the delivery set-up.
TEST(GoldenWorkspaceE2E, GenerationWithoutAModelAndTheDeliverySetUp) {
  GoldenWorkspace s;
  ASSERT_TRUE(s.started);
  GoldenTranscript t = s.transcript();
  // The first four rows create real records, so that a generate call naming them is not turned
  // away for an unknown id and gets as far as needing a model. The rows after each such call then
  // vary one thing: a field left out or empty, an id nobody has, or a broken body.
  s.play(t, {
                {"POST", "brands", R"({"name":"Brand"})", "brand"},
                {"POST", "content-plans", R"({"brand_id":"{brand}","title":"Plan","platform":"xhs"})", "plan"},
                {"POST", "leads", R"({"brand_id":"{brand}","channel":"xhs","nickname":"N"})", "lead"},
                {"POST", "playbooks", R"({"name":"Launch","steps":"1. post"})", "playbook"},
                {"POST", "content-assets/generate", R"({"brand_id":"{brand}","plan_id":"{plan}"})"},
                {"POST", "content-assets/generate", R"({"brand_id":"{brand}"})"},
                {"POST", "content-assets/generate", R"({"brand_id":"nope","plan_id":"{plan}"})"},
                {"POST", "content-assets/generate", R"({"brand_id":"{brand}","plan_id":"nope"})"},
                {"POST", "content-assets/generate", "{not json"},
                {"POST", "leads/generate-reply", R"({"lead_id":"{lead}"})"},
                {"POST", "leads/generate-reply", R"({"lead_id":""})"},
                {"POST", "leads/generate-reply", R"({"lead_id":"nope"})"},
                {"POST", "leads/generate-reply", "{not json"},
                {"POST", "playbook-runs/execute", R"({"playbook_id":"{playbook}","input":"spring sale"})"},
                {"POST", "playbook-runs/execute", R"({"input":"spring sale"})"},
                {"POST", "playbook-runs/execute", R"({"playbook_id":"nope"})"},
                {"POST", "playbook-runs/execute", "{not json"},
                {"POST", "delivery-bootstrap", R"({"brand_name":"Tea","industry":"tea"})"},
                {"POST", "delivery-bootstrap", R"({"brand_name":1})"},
                {"POST", "delivery-bootstrap", "{}"},
            });
  expectGolden("workspace_generation", t);
  EXPECT_EQ(s.stop(), 0);
}

TEST(GoldenWorkspaceE2E, AgentServices) {
  // Declared before the server, so it is destroyed after it, and the port stays reserved for as
  // long as the server could try to reach it.
  DeadEndPort dead;
  // The agent registered as "Far" below has an endpoint on this machine. Allowing the host here
  // lets the order's execution fail on the connection rather than on the address.
  GoldenWorkspace s("external_agents:\n  allowed_hosts: [\"127.0.0.1\"]\n");
  ASSERT_TRUE(s.started);
  GoldenTranscript t = s.transcript();
  // The port can differ between runs, and the address appears in the request body as well as in
  // answers that repeat it, so it is hidden before the first call.
  t.hide(dead.url("/run"), "<dead end>");
  // The execute row depends on the assign row directly before it, which gives the order to "Far",
  // the agent with the dead endpoint; "Box" has none. The refused assignments come earlier, so
  // they cannot undo that choice. The due_at row gives a plain date without a time of day.
  s.play(t, {
                {"POST", "agent-roles", R"({"name":"Writer","description":"writes copy"})", "role"},
                {"POST", "agent-roles", R"({"duty":"d"})"},
                {"PATCH", "agent-roles/{role}", R"({"status":"paused"})"},
                {"PATCH", "agent-roles/nope", "{}"},
                {"POST", "persona-profiles", R"({"name":"Ava","style":"warm","expertise":"skin"})", "persona"},
                {"POST", "persona-profiles", R"({"style":"S"})"},
                {"PATCH", "persona-profiles/nope", "{}"},
                {"POST", "agent-offerings", R"({"name":"Copy pack","role_id":"{role}","price_cents":900})", "offering"},
                {"POST", "agent-offerings", R"({"name":"S"})"},
                {"POST", "agent-offerings", R"({"name":"S","role_id":"nope"})"},
                {"PATCH", "agent-offerings/{offering}", R"({"price_cents":"5"})"},
                {"PATCH", "agent-offerings/nope", "{}"},
                {"POST", "external-agents", R"({"name":"Box"})", "box"},
                {"POST", "external-agents", R"({"name":"Far","endpoint":")" + dead.url("/run") + R"("})", "far"},
                {"POST", "external-agents", R"({"provider":"x"})"},
                {"PATCH", "external-agents/nope", "{}"},
                {"PATCH", "external-agents/{box}", "{not json"},
                {"POST", "agent-service-orders", R"({"offering_id":"{offering}","request":"three posts"})", "order"},
                {"POST", "agent-service-orders", R"({"offering_id":"{offering}"})"},
                {"POST", "agent-service-orders", R"({"offering_id":"nope","request":"q"})"},
                {"POST", "agent-service-orders", R"({"offering_id":"{offering}","request":"q","due_at":"2024-01-01"})"},
                {"POST", "agent-service-orders",
                 R"({"offering_id":"{offering}","request":"q","external_agent_id":"nope"})"},
                {"POST", "agent-service-orders", "{not json"},
                {"POST", "agent-service-orders/{order}/assign", "{}"},
                {"POST", "agent-service-orders/nope/assign", R"({"external_agent_id":"{box}"})"},
                {"POST", "agent-service-orders/{order}/assign", R"({"external_agent_id":"nope"})"},
                {"POST", "agent-service-orders/{order}/assign", R"({"external_agent_id":"{far}"})"},
                {"POST", "agent-service-orders/{order}/execute", ""},
                {"POST", "agent-service-orders/nope/execute", ""},
                {"GET", "agent-service-orders"},
                {"GET", "agent-protocol"},
            });
  expectGolden("workspace_agent_services", t);
  EXPECT_EQ(s.stop(), 0);
}

TEST(GoldenWorkspaceE2E, SocialOpsAndVideoTasks) {
  GoldenWorkspace s;
  ASSERT_TRUE(s.started);
  GoldenTranscript t = s.transcript();
  // The overview routes are read first, while the test has not added any records yet. Video tasks
  // are addressed by the id of a publish job, so the job with content_type video has to be created
  // before the video-tasks rows. Its review is approved first, and the refused reviews follow on
  // the same stage.
  s.play(t, {
                {"GET", "social-ops/summary"},
                {"GET", "social-ops/ai-advice"},
                {"GET", "social-ops/data-desk"},
                {"GET", "social-ops/video-skill-catalog"},
                {"GET", "social-ops/dependency-download-sources"},
                {"POST", "social-ops/video-factory", R"({"topic":"spring tea","platform":"douyin"})"},
                {"POST", "social-ops/video-factory", R"({"brand_id":"nope","topic":"x"})"},
                {"POST", "social-ops/video-factory", "{not json"},
                {"POST", "publish-jobs", R"({"platform":"douyin","content_type":"video","title":"Clip"})", "job"},
                {"GET", "video-tasks"},
                {"GET", "video-tasks/{job}"},
                {"GET", "video-tasks/nope"},
                {"POST", "video-tasks/{job}/stages/script/review", R"({"status":"approved","note":"ok"})"},
                {"POST", "video-tasks/{job}/stages/script/review", R"({"status":"maybe"})"},
                {"POST", "video-tasks/{job}/stages/script/review", "{not json"},
                {"POST", "video-tasks/nope/stages/script/review", R"({"status":"approved"})"},
            });
  expectGolden("workspace_social_ops", t);
  EXPECT_EQ(s.stop(), 0);
}

// Sign-in through the official account service: its refusal passed on with
// its status, its failure, a redirect, a reply that does not parse, an
// address that would send the password in the clear, and no address set.
TEST(GoldenWorkspaceE2E, OfficialSignIn) {
  // Lives outside the loop, so it outlasts the four servers that are started against it and its
  // address stays the same for all of them.
  FakeHttpServer fake;
  // Two sets of addresses are served, so one fake covers four outcomes: a 401 with a message and a
  // 500 with an empty body under /auth, a redirect and a 200 that is not JSON under /odd/auth.
  fake.route("POST", "/auth/login", jsonReply(401, R"({"message":"bad creds"})"));
  fake.route("POST", "/auth/register", jsonReply(500, ""));
  fake.route("POST", "/odd/auth/login", FakeReply{.status = 302, .headers = {{"Location", "/elsewhere"}}});
  fake.route("POST", "/odd/auth/register", jsonReply(200, "not json"));
  // Builds the config of one round. The service stays enabled whatever the addresses are, so two
  // empty strings mean a service that is switched on without an address, not one that is switched
  // off.
  const auto official = [](const std::string& login, const std::string& signUp) {
    return "official_auth:\n  enabled: true\n  login_url: \"" + login + "\"\n  register_url: \"" + signUp +
           "\"\n  product_code: orbilune-desktop\n";
  };
  const std::string ann = R"({"name":"Ann","email":"ann@x.io","password":"12345678"})";
  const std::string login = R"({"email":"ann@x.io","password":"12345678"})";
  // Created here rather than by a fixture, because one transcript collects the answers of four
  // servers. The fake's address, which varies with its port, is the one text replaced from the
  // start.
  GoldenTranscript t({{fake.baseUrl(), "<official>"}});
  // Four configs with three calls each give 12 recorded answers, in this order: the refusing pair,
  // the odd pair, plain http to a host that is not local, and no addresses.
  for (const std::string& yaml :
       {official(fake.baseUrl() + "/auth/login", fake.baseUrl() + "/auth/register"),
        official(fake.baseUrl() + "/odd/auth/login", fake.baseUrl() + "/odd/auth/register"),
        official("http://accounts.example.com/auth/login", "http://accounts.example.com/auth/register"),
        official("", "")}) {
    // The addresses are part of the config given at start, so each round needs a new server, and
    // with it the ids and the token numbers begin again. A server that does not start ends the
    // whole test, not just its round.
    GoldenWorkspace s(yaml);
    ASSERT_TRUE(s.started);
    // The last row has no email or password. Playing it in all four rounds records whether the
    // answer to an incomplete registration depends on how the service is set up.
    s.play(t, {
                  {"POST", "/api/saas/auth/login", login, {}, HeaderList{}},
                  {"POST", "/api/saas/auth/register", ann, {}, HeaderList{}},
                  {"POST", "/api/saas/auth/register", R"({"name":"Ann"})", {}, HeaderList{}},
              });
    EXPECT_EQ(s.stop(), 0);
  }
  // The comparison waits until the loop is done, because the golden text holds the rounds one
  // after another; comparing inside the loop would test an unfinished transcript.
  expectGolden("workspace_official_auth", t);
}

}  // namespace
}  // namespace orbilune::testing
