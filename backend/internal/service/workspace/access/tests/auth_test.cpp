// Local accounts: the sign-up transaction and what can break it, the cost
// of every refused sign-in, the official road's hand-over, the desktop
// session's choices and the workspace list.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/errors/refusal.h"
#include "internal/service/workspace/access/auth_service.h"
#include "internal/service/workspace/access/sign_in_limits.h"
#include "internal/service/workspace/access/tests/workspace_fixture.h"
#include "internal/service/workspace/access/workspace_service.h"
#include "pkg/platform/password_hash.h"
#include "pkg/platform/steady_clock.h"

namespace orbilune::service::workspace::access::testing {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using namespace std::string_literals;

// "status text" of a refusal, or "error <text>".
template <class T>
std::string outcome(const platform::Result<T>& r) {
  if (r) return "ok";
  if (const auto* e = errors::refusalOf(r.error())) return std::to_string(e->status()) + " " + e->text;
  return "error " + r.error().message();
}

// The real bcrypt runs, counted with the cost each ran at; a low cost keeps
// sign-ups fast where the cost is not the point.
struct CountedBcrypt final : platform::BcryptRunner {
  // The hash is made outside the lock, which covers only the record. An empty result is noted as
  // failed, so a test that expects a cost prefix also proves that a hash came out: the first seven
  // characters of a cost 10 setting are $2b$10$.
  std::string run(const std::string& key, const std::string& setting) const override {
    std::string out = platform::libcryptRunner().run(key, setting);
    std::lock_guard lock(mu);
    costs.push_back(out.empty() ? "failed" : setting.substr(0, 7));
    return out;
  }
  // Empties the record, so each call tells of the runs since the last one.
  std::vector<std::string> take() {
    std::lock_guard lock(mu);
    return std::exchange(costs, {});
  }
  mutable std::mutex mu;  // guards costs
  mutable std::vector<std::string> costs;  // "$2b$NN$" of each run, "failed" when it made no hash
};

struct CountedChecks {
  std::shared_ptr<CountedBcrypt> bcrypt = std::make_shared<CountedBcrypt>();
  int cost = 4;
  // The cost is copied when a service is built. A test that needs another cost sets it first and
  // then builds its own service, since the fixture's auth already took 4.
  PasswordChecks checks() const { return {.bcrypt = bcrypt, .cost = cost}; }
};

// Plays the official service: a sign-up succeeds, a sign-in fails with an upstream error, and both
// record their arguments as they came, so a test can see what was handed over.
class FakeOfficial final : public OfficialAccounts {
 public:
  platform::Result<AuthResult> registerWithOfficialAccount(const platform::Context&,
                                                           const SignUpFields& f) const override {
    signUps.push_back(f);
    return AuthResult{.token = "official-token", .official = true};
  }
  platform::Result<AuthResult> loginWithOfficialAccount(const platform::Context&, const std::string& email,
                                                        const std::string& password) const override {
    signIns.push_back({email, password});
    return platform::fail(errors::upstreamFailure("official login request failed: down"));
  }
  mutable std::vector<SignUpFields> signUps;
  mutable std::vector<std::pair<std::string, std::string>> signIns;
};

class Accounts : public WorkspaceServiceTest {
 protected:
  std::shared_ptr<AuthService> authWith(std::shared_ptr<const workspace::model::WorkspaceRuntime> rt,
                                        std::shared_ptr<const OfficialAccounts> official = nullptr,
                                        std::shared_ptr<SignInLimits> limits = nullptr) {
    return std::make_shared<AuthService>(AuthService::Options{.users = repos.users,
                                                              .sessions = repos.authSessions,
                                                              .workspaces = repos.workspaces,
                                                              .subscriptions = repos.subscriptions,
                                                              .provisioning = repos.provisioning,
                                                              .access = accessPtr,
                                                              .workspaceRows = workspaceService,
                                                              .runtime = std::move(rt),
                                                              .official = std::move(official),
                                                              .clock = clock,
                                                              .passwords = counted.checks(),
                                                              .limits = std::move(limits)});
  }
  // The local road under limits.
  std::shared_ptr<AuthService> limitedBy(std::shared_ptr<SignInLimits> limits) {
    return authWith(runtime, nullptr, std::move(limits));
  }
  // The trigger aborts each later insert into the table, and its text comes back as the error
  // message, so a test can break one chosen step. It is not dropped again, so rows a test needs
  // there must exist before the call.
  void failInsertsInto(const std::string& table) {
    ASSERT_TRUE(store.db->exec(ctx, "CREATE TRIGGER refuse_" + table + " BEFORE INSERT ON " + table +
                                        " BEGIN SELECT RAISE(ABORT, 'disk refused " + table + "'); END"));
  }
  int64_t rows(const std::string& table) { return store.count("SELECT COUNT(*) FROM " + table); }

  // The members are initialised in this order, and it matters: auth at the end is built from
  // counted, accessPtr and workspaceService, and workspaceService from bindingsPtr.
  CountedChecks counted;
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
  std::shared_ptr<const WorkspaceService> workspaceService = std::make_shared<WorkspaceService>(
      WorkspaceService::Options{.workspaces = repos.workspaces,
                                .provisioning = repos.provisioning,
                                .bindings = bindingsPtr,
                                .clock = clock});
  std::shared_ptr<AuthService> auth = authWith(runtime);
};

TEST_F(Accounts, ASignUpWritesItsFiveRowsAtOneInstantWithAPeriodOfOneCalendarMonth) {
  struct Case {
    sys_days day;
    std::string periodEnd;
  };
  // The month is added to the calendar date and surplus days run over: January 31 becomes February
  // 31, which is March 3 after 28 days of February and March 2 after 29.
  const Case cases[] = {
      {2023y / 1 / 31, "2023-03-03T09:30:00Z"},
      {2024y / 1 / 31, "2024-03-02T09:30:00Z"},  // a leap year's February
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.periodEnd);
    clock->set(system_clock::time_point(c.day) + 9h + 30min);
    const std::string email = "u" + std::to_string(++n) + "@x.io";
    auto made = auth->Register(ctx, {.name = " Ann ", .email = email, .password = "12345678"});
    ASSERT_TRUE(made) << outcome(made);
    const std::string ws = made->workspace.ID;
    // The time columns hold whole Unix seconds, so the clock is brought to the same text for the
    // comparison.
    const std::string at = std::to_string(clock->now().time_since_epoch() / 1s);
    EXPECT_EQ(made->workspace.Name, "Ann Workspace");
    EXPECT_EQ(made->user.CreatedAt.rfc3339(), made->workspace.CreatedAt.rfc3339());
    for (const std::string& sql :
         {"SELECT created_at FROM users WHERE email = '" + email + "'",
          "SELECT created_at FROM workspaces WHERE id = '" + ws + "'",
          "SELECT joined_at FROM workspace_members WHERE workspace_id = '" + ws + "'",
          "SELECT current_period_start FROM subscriptions WHERE workspace_id = '" + ws + "'",
          "SELECT created_at FROM workspace_model_bindings WHERE workspace_id = '" + ws + "'"}) {
      EXPECT_EQ(text(sql), at) << sql;
    }
    auto sub = repos.subscriptions->GetByWorkspace(ctx, ws);
    ASSERT_TRUE(sub && *sub);
    EXPECT_EQ((*sub)->CurrentPeriodEnd.rfc3339(), c.periodEnd);
  }
}

TEST_F(Accounts, OnlyATakenEmailAnswers409AndAFailedSignUpLeavesNothing) {
  ASSERT_TRUE(auth->Register(ctx, {.name = "Ann", .email = "ann@x.io", .password = "12345678"}));
  EXPECT_EQ(outcome(auth->Register(ctx, {.name = "Ann", .email = " ANN@x.io", .password = "abcdefgh"})),
            "409 email already registered");

  // The last insert of the transaction fails: a server fault, not a taken e-mail.
  failInsertsInto("workspace_model_bindings");
  EXPECT_EQ(outcome(auth->Register(ctx, {.name = "Bo", .email = "bo@x.io", .password = "12345678"})),
            "error disk refused workspace_model_bindings");
  // The one row in each table is Ann's: the rows written for Bo before the failing insert were
  // rolled back, and no session was made for him.
  for (const char* table : {"users", "workspaces", "workspace_members", "subscriptions", "auth_sessions"}) {
    EXPECT_EQ(rows(table), 1) << table;
  }
  EXPECT_EQ(rows("workspace_model_bindings"), 1);
}

// The session is written outside the account's transaction, so its failure cannot undo the user
// and workspace. A second sign-up therefore meets a taken e-mail rather than a free one.
TEST_F(Accounts, ASessionThatCannotBeStoredFailsTheSignUpButTheAccountStays) {
  failInsertsInto("auth_sessions");
  EXPECT_EQ(outcome(auth->Register(ctx, {.name = "Ann", .email = "ann@x.io", .password = "12345678"})),
            "error disk refused auth_sessions");
  EXPECT_EQ(rows("users"), 1);
  EXPECT_EQ(rows("workspaces"), 1);
  EXPECT_EQ(outcome(auth->Register(ctx, {.name = "Ann", .email = "ann@x.io", .password = "12345678"})),
            "409 email already registered");
}

// Known or not, whatever the password's length: one full bcrypt run at the
// default cost, so a refusal's time tells nothing.
TEST_F(Accounts, EveryRefusedSignInIsExactlyOneCost10BcryptRun) {
  // Set before the service is built, because auth was made with cost 4 and would hash at that.
  counted.cost = platform::kBcryptDefaultCost;
  const auto realCost = authWith(runtime);
  ASSERT_TRUE(realCost->Register(ctx, {.name = "Ann", .email = "ann@x.io", .password = "12345678"}));
  // A mirrored official account: its marker is no hash and is never compared as text.
  ASSERT_TRUE(store.db->exec(ctx,
                             "INSERT INTO users (id, email, name, password_hash, created_at, updated_at) "
                             "VALUES ('m1', 'mirror@x.io', 'M', 'official-auth', 1, 1)"));
  (void)counted.bcrypt->take();
  // Bcrypt reads at most 72 bytes, so 72 and 73 lie on either side of its limit; the other lengths
  // cover an empty password and much longer ones. With four e-mails that makes 28 refusals, and no
  // limits are wired that could turn them into 429.
  for (const std::size_t length : {0, 72, 73, 511, 512, 600, 100'000}) {
    for (const char* email : {"ann@x.io", "nobody@x.io", "mirror@x.io", ""}) {
      SCOPED_TRACE(std::string(email) + " " + std::to_string(length));
      EXPECT_EQ(outcome(realCost->Login(ctx, email, std::string(length, 'p'))), "401 invalid email or password");
      // Comparing the whole list checks the number of runs and the cost together: a skipped check
      // gives an empty list and a second hash gives two entries.
      EXPECT_EQ(counted.bcrypt->take(), std::vector<std::string>{"$2b$10$"});
    }
  }
  // The stored marker typed as the password must not match itself.
  EXPECT_EQ(outcome(realCost->Login(ctx, "mirror@x.io", "official-auth")), "401 invalid email or password");
  EXPECT_EQ(rows("auth_sessions"), 1);
  EXPECT_EQ(outcome(realCost->Login(ctx, " Ann@X.IO ", "12345678")), "ok");
}

// The sign-up refuses what bcrypt could not take whole and what no address
// or name holds, before hashing; the official road still gets what was sent.
TEST_F(Accounts, SignUpRefusesFieldsPastTheirLimitsWith400) {
  const std::string password = "12345678";
  struct Case {
    const char* what;
    SignUpFields fields;
    std::string answer;
  };
  const std::string passwordText = "400 password must be at most 72 bytes and contain no NUL";
  const std::string fieldText = "400 invalid email or name";
  // Each case breaks one field and keeps the others valid, so the answer belongs to that field.
  // The address of 250 letters plus the five characters of @x.io is 255 bytes, one too many, while
  // 249 letters make the 254 accepted at the end. The NUL literal is split so that the digits
  // after it are not read as part of an octal escape, and its s suffix keeps the bytes behind the
  // NUL.
  const Case cases[] = {
      {"73-byte password", {.name = "Ann", .email = "a@x.io", .password = std::string(73, 'p')}, passwordText},
      {"NUL in the password", {.name = "Ann", .email = "a@x.io", .password = "1234\0" "5678"s}, passwordText},
      {"255-byte e-mail", {.name = "Ann", .email = std::string(250, 'a') + "@x.io", .password = password}, fieldText},
      {"201-byte name", {.name = std::string(201, 'n'), .email = "a@x.io", .password = password}, fieldText},
      {"201-byte workspace", {.name = "Ann", .email = "a@x.io", .password = password,
                              .workspaceName = std::string(201, 'w')}, fieldText},
      {"control in the name", {.name = "An\x01n", .email = "a@x.io", .password = password}, fieldText},
      {"C1 control in the e-mail", {.name = "Ann", .email = "a\xc2\x85@x.io", .password = password}, fieldText},
      {"DEL in the workspace", {.name = "Ann", .email = "a@x.io", .password = password,
                                .workspaceName = "W\x7f"}, fieldText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(outcome(auth->Register(ctx, c.fields)), c.answer);
  }
  // No bcrypt run happened, so the fields were refused before any hashing.
  EXPECT_TRUE(counted.bcrypt->take().empty());
  EXPECT_EQ(rows("users"), 0);
  // At the limits: a 72-byte password, a 254-byte e-mail, 200-byte names.
  EXPECT_EQ(outcome(auth->Register(ctx, {.name = std::string(200, 'n'),
                                         .email = std::string(249, 'a') + "@x.io",
                                         .password = std::string(72, 'p'),
                                         .workspaceName = std::string(200, 'w')})),
            "ok");
}

// Ten refusals for one e-mail from one peer: that peer gets 429 with the
// wait, for a right password too and whether the e-mail has an account; any
// other peer still signs in.
TEST_F(Accounts, APeerPastTheSignInLimitsGets429UntilTheWindowPasses) {
  // This clock moves only when the test advances it, so the waits below are exact.
  const auto steady = std::make_shared<platform::FakeSteadyClock>();
  auto limited = limitedBy(std::make_shared<SignInLimits>(steady));
  ASSERT_TRUE(limited->Register(ctx, {.name = "Ann", .email = "ann@x.io", .password = "12345678"}));
  const std::string remote = "203.0.113.9";
  // Each e-mail has a count of its own for this peer. The 20 refusals together stay under the
  // peer's limit of 50, so the lock met here is the one for the e-mail.
  for (const char* email : {"ann@x.io", "nobody@x.io"}) {
    SCOPED_TRACE(email);
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(outcome(limited->Login(ctx, email, "wrong-password", remote)), "401 invalid email or password");
    }
    const auto locked = limited->Login(ctx, email, "wrong-password", remote);
    EXPECT_EQ(outcome(locked), "429 too many sign-in attempts, try again later");
    ASSERT_FALSE(locked);
    const auto* wait = errors::refusalOf(locked.error());
    ASSERT_NE(wait, nullptr);
    // No time has passed since the first refusal, so the full window of 15 minutes is left: 15 *
    // 60 = 900 seconds.
    EXPECT_EQ(wait->retryAfter, std::chrono::seconds(900));
  }
  // The right password, spelled another way: the same e-mail, still locked.
  EXPECT_EQ(outcome(limited->Login(ctx, " ANN@x.io ", "12345678", remote)),
            "429 too many sign-in attempts, try again later");
  // The lock belongs to the network it was earned from, so the same account still signs in from
  // loopback and from another address.
  EXPECT_EQ(outcome(limited->Login(ctx, "ann@x.io", "12345678", "127.0.0.1")), "ok");
  EXPECT_EQ(outcome(limited->Login(ctx, "ann@x.io", "12345678", "198.51.100.7")), "ok");
  // A refusal made exactly one window ago no longer counts, so moving the clock by 15 minutes is
  // enough to free the peer.
  steady->advance(std::chrono::minutes(15));
  EXPECT_EQ(outcome(limited->Login(ctx, "ann@x.io", "12345678", remote)), "ok");
}

// Fifty refusals across e-mails from one peer lock it out for every e-mail.
TEST_F(Accounts, FiftyRefusalsFromOnePeerLockItOut) {
  const auto steady = std::make_shared<platform::FakeSteadyClock>();
  auto limited = limitedBy(std::make_shared<SignInLimits>(steady));
  ASSERT_TRUE(limited->Register(ctx, {.name = "Ann", .email = "ann@x.io", .password = "12345678"}));
  // Each e-mail is tried once, far from the limit of 10, so only the peer's total can reach its
  // limit with the fiftieth refusal.
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(outcome(limited->Login(ctx, "guess" + std::to_string(i) + "@x.io", "pw", "203.0.113.9")),
              "401 invalid email or password");
  }
  // Ann was never tried from this peer, and her password is right: the lock comes from the peer's
  // count alone.
  EXPECT_EQ(outcome(limited->Login(ctx, "ann@x.io", "12345678", "203.0.113.9")),
            "429 too many sign-in attempts, try again later");
  EXPECT_EQ(outcome(limited->Login(ctx, "ann@x.io", "12345678", "127.0.0.1")), "ok");
}

// An IPv6 peer counts by its /64: ten refusals from ten of its addresses
// lock the eleventh; the next /64 and IPv4 peers are not touched.
TEST_F(Accounts, TenRefusalsFromOneSlash64LockItsEleventhAddress) {
  auto limited = limitedBy(std::make_shared<SignInLimits>(std::make_shared<platform::FakeSteadyClock>()));
  ASSERT_TRUE(limited->Register(ctx, {.name = "Ann", .email = "ann@x.io", .password = "12345678"}));
  // These addresses share the first four groups, 2001:db8:1:2, and so one count; counted singly,
  // each would have one refusal and nothing would lock.
  for (int i = 1; i <= 10; ++i) {
    EXPECT_EQ(outcome(limited->Login(ctx, "ann@x.io", "wrong-password", "2001:db8:1:2::" + std::to_string(i))),
              "401 invalid email or password")
        << i;
  }
  const auto locked = limited->Login(ctx, "ann@x.io", "12345678", "2001:db8:1:2:abcd::11");
  EXPECT_EQ(outcome(locked), "429 too many sign-in attempts, try again later");
  ASSERT_FALSE(locked);
  ASSERT_NE(errors::refusalOf(locked.error()), nullptr);
  EXPECT_EQ(errors::refusalOf(locked.error())->retryAfter, 900s);
  EXPECT_EQ(outcome(limited->Login(ctx, "ann@x.io", "12345678", "2001:db8:1:3::1")), "ok");
  EXPECT_EQ(outcome(limited->Login(ctx, "ann@x.io", "12345678", "203.0.113.9")), "ok");
}

// A table full of locks forgets none of them: a refusal it has no place to
// count is the 429, while a right password from a new peer still signs in.
TEST_F(Accounts, ATableFullOfLocksAnswersAnUnseenPeersRefusal429) {
  const auto steady = std::make_shared<platform::FakeSteadyClock>();
  // A refusal needs two entries, one for the peer with the e-mail and one for the peer. Two
  // refused peers thus fill all four places, and with limits of 1 each entry is a lock at once.
  auto limited = limitedBy(
      std::make_shared<SignInLimits>(steady, SignInLimitOptions{.perEmail = 1, .perPeer = 1, .maxEntries = 4}));
  ASSERT_TRUE(limited->Register(ctx, {.name = "Ann", .email = "ann@x.io", .password = "12345678"}));
  for (const char* peer : {"203.0.113.1", "203.0.113.2"}) {
    EXPECT_EQ(outcome(limited->Login(ctx, "ann@x.io", "wrong-password", peer)), "401 invalid email or password");
  }
  // Neither entry for the third peer finds a place, as nothing in the table is unlocked. The wait
  // is the time until the first lock ends, which is the whole window here because the clock stands
  // still.
  const auto unseen = limited->Login(ctx, "ann@x.io", "wrong-password", "203.0.113.3");
  EXPECT_EQ(outcome(unseen), "429 too many sign-in attempts, try again later");
  ASSERT_FALSE(unseen);
  ASSERT_NE(errors::refusalOf(unseen.error()), nullptr);
  EXPECT_EQ(errors::refusalOf(unseen.error())->retryAfter, 900s);
  // A right password needs no entry, so the full table does not get in its way.
  EXPECT_EQ(outcome(limited->Login(ctx, "ann@x.io", "12345678", "203.0.113.4")), "ok");
  for (const char* peer : {"203.0.113.1", "203.0.113.2"}) {
    EXPECT_EQ(outcome(limited->Login(ctx, "ann@x.io", "12345678", peer)),
              "429 too many sign-in attempts, try again later")
        << peer;
  }
}

TEST_F(Accounts, AnAccountWithoutAWorkspaceCannotSignInOrShowItsSession) {
  auto hash = platform::hashPassword("12345678", 4);
  ASSERT_TRUE(hash);
  // Stored directly, since a sign-up would give the user a workspace as well.
  orbilune::model::User lone{.ID = "lone",
                             .Email = "lone@x.io",
                             .Name = "Lone",
                             .PasswordHash = *hash,
                             .CreatedAt = utcAt(kNow),
                             .UpdatedAt = utcAt(kNow)};
  ASSERT_TRUE(repos.users->Create(ctx, lone));
  // The password is right, so the answer is not the 401 of a refused sign-in but the failed search
  // for a workspace.
  EXPECT_EQ(outcome(auth->Login(ctx, "lone@x.io", "12345678")), "error record not found");
  EXPECT_EQ(outcome(auth->Me(ctx, lone)), "error record not found");
  EXPECT_EQ(rows("auth_sessions"), 0);
}

TEST_F(Accounts, WithTheOfficialServiceOnSignUpAndSignInGoThereUntouched) {
  // The switch is in the settings the runtime is built from, so the official road needs a runtime
  // of its own.
  config::Config cfg;
  cfg.official_auth.enabled = true;
  const auto officialRuntime = std::make_shared<workspace::model::WorkspaceRuntime>(
      workspace::model::WorkspaceRuntime::Options{.settings = workspace::model::WorkspaceSettings::from(cfg)});
  const auto official = std::make_shared<FakeOfficial>();
  const auto road = authWith(officialRuntime, official);

  // The blanks and capitals are there to show that a sign-up passes its fields on without trimming
  // or lower-casing them.
  auto up = road->Register(ctx, {.name = " Ann ", .email = " Ann@X.io ", .password = "short", .workspaceName = " W "});
  ASSERT_TRUE(up);
  EXPECT_TRUE(up->official);
  ASSERT_EQ(official->signUps.size(), 1u);
  EXPECT_EQ(official->signUps[0].name, " Ann ");
  EXPECT_EQ(official->signUps[0].email, " Ann@X.io ");
  EXPECT_EQ(official->signUps[0].password, "short");
  EXPECT_EQ(official->signUps[0].workspaceName, " W ");

  // A sign-in differs from a sign-up here: the e-mail is handed over trimmed and in lower case,
  // while the password keeps its blanks. The client's 502 comes back unchanged.
  EXPECT_EQ(outcome(road->Login(ctx, " Ann@X.io ", " pw ")), "502 official login request failed: down");
  ASSERT_EQ(official->signIns.size(), 1u);
  EXPECT_EQ(official->signIns[0], (std::pair<std::string, std::string>{"ann@x.io", " pw "}));
  EXPECT_TRUE(counted.bcrypt->take().empty());
  EXPECT_EQ(rows("users"), 0);

  // Switched on with no client wired: refused, never a silent local account.
  const auto unwired = authWith(officialRuntime);
  EXPECT_EQ(outcome(unwired->Register(ctx, {.name = "Ann", .email = "ann@x.io", .password = "12345678"})),
            "503 official auth is not available");
  EXPECT_EQ(outcome(unwired->Login(ctx, "ann@x.io", "12345678")), "503 official auth is not available");
  EXPECT_EQ(rows("users"), 0);
}

TEST_F(Accounts, TheDesktopSessionIsTheLastChangedLiveSessionAndItsUsersLastChangedWorkspace) {
  // With no session stored, the answer is still a success, marked as a local server that nobody is
  // signed in to.
  auto empty = auth->DesktopSession(ctx);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->loggedIn);
  EXPECT_TRUE(empty->localServer);

  seedMember("u1", "w-old");
  seedMember("u1", "w-b");
  seedMember("u1", "w-a");
  // w-a and w-b changed last at the same second and were made at the same
  // second: the lower id wins; w-old was made earlier but changed before.
  ASSERT_TRUE(store.db->exec(ctx, "UPDATE workspaces SET updated_at = ?, created_at = ? WHERE id IN ('w-a', 'w-b')",
                             {kNow + 100, kNow}));
  ASSERT_TRUE(store.db->exec(ctx, "UPDATE workspaces SET updated_at = ?, created_at = ? WHERE id = 'w-old'",
                             {kNow + 50, kNow - 100}));
  seedMember("u2", "w-2");
  const auto session = [&](const std::string& id, const std::string& user, int64_t updated, int64_t expires) {
    ASSERT_TRUE(store.db->exec(ctx,
                               "INSERT INTO auth_sessions (id, user_id, token_hash, expires_at, created_at, "
                               "updated_at) VALUES (?, ?, ?, ?, ?, ?)",
                               {id, user, "hash-" + id, expires, kNow, updated}));
  };
  // It is the most recently changed of all, so only its expiry keeps it from being chosen.
  session("s-expired", "u2", kNow + 500, kNow);  // expires exactly now: not live
  // Of the two live sessions this one changed later, 10 against 5 seconds after kNow, so u1 is the
  // user expected below.
  session("s-u1", "u1", kNow + 10, kNow + 3600);
  session("s-u2-older", "u2", kNow + 5, kNow + 3600);

  auto state = auth->DesktopSession(ctx);
  ASSERT_TRUE(state) << outcome(state);
  EXPECT_TRUE(state->loggedIn);
  ASSERT_TRUE(state->user);
  EXPECT_EQ(state->user->ID, "u1");
  EXPECT_EQ(state->expiresAt->unix(), kNow + 3600);
  EXPECT_EQ(state->detectedAt->unix(), kNow);
  ASSERT_TRUE(state->workspace);
  EXPECT_EQ(state->workspace->ID, "w-a");
  EXPECT_FALSE(state->subscription);  // none stored for a seeded workspace

  // The latest live session's user is gone: not signed in, and no local_server.
  session("s-ghost", "ghost", kNow + 20, kNow + 3600);
  // The ghost's session changed at kNow + 20, after the one of u1 at kNow + 10, so it is chosen.
  // The missing user ends the search: there is no falling back to the next live session.
  auto ghost = auth->DesktopSession(ctx);
  ASSERT_TRUE(ghost);
  EXPECT_FALSE(ghost->loggedIn);
  EXPECT_FALSE(ghost->localServer);
  EXPECT_FALSE(ghost->user);
}

TEST_F(Accounts, TheWorkspaceListHoldsEveryMembershipNewestFirstAndAFailedCreationLeavesNothing) {
  ASSERT_TRUE(workspaceService->listForUser(ctx, "u1"));
  EXPECT_TRUE(workspaceService->listForUser(ctx, "u1")->empty());
  seedMember("u2", "theirs");
  // u1 joins a workspace of u2 as an editor, so the list must go by membership and not by
  // ownership.
  seedMember("u1", "theirs", "editor");
  auto user = repos.users->GetByID(ctx, "u1");
  ASSERT_TRUE(user && *user);
  std::vector<std::string> made;
  // One second for all three means the creation time cannot order them; they must still come out
  // newest first.
  for (const char* name : {"one", "two", "three"}) {  // all at the same second
    auto ws = workspaceService->create(ctx, **user, name);
    ASSERT_TRUE(ws) << outcome(ws);
    EXPECT_EQ(ws->OwnerID, "u1");
    // Each new ID goes to the front, so made ends as three, two, one, the order expected of the
    // list.
    made.insert(made.begin(), ws->ID);
  }
  made.push_back("theirs");
  auto list = workspaceService->listForUser(ctx, "u1");
  ASSERT_TRUE(list);
  std::vector<std::string> ids;
  for (const auto& w : *list) ids.push_back(w.ID);
  EXPECT_EQ(ids, made);

  failInsertsInto("workspace_model_bindings");
  EXPECT_EQ(outcome(workspaceService->create(ctx, **user, "four")), "error disk refused workspace_model_bindings");
  // Four is theirs and the three made above; its two members and the three owners make five
  // memberships. The seeded workspace has no subscription, so three remain, and the failed fourth
  // creation added to none of these.
  EXPECT_EQ(rows("workspaces"), 4);
  EXPECT_EQ(rows("workspace_members"), 5);
  EXPECT_EQ(rows("subscriptions"), 3);
}

}  // namespace
}  // namespace orbilune::service::workspace::access::testing
