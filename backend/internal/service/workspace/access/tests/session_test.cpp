// Bearer tokens, sessions and the access checks of the workspace routes.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>

#include "internal/errors/refusal.h"
#include "internal/service/workspace/access/session_token.h"
#include "internal/service/workspace/access/tests/workspace_fixture.h"

namespace orbilune::service::workspace::access::testing {
namespace {

using namespace std::chrono_literals;

// "status message" of a refusal, or the error's text.
std::string refusal(const platform::Result<void>& r) {
  if (r) return "admitted";
  if (const auto* e = errors::refusalOf(r.error())) return std::to_string(e->status()) + " " + e->text;
  return "error " + r.error().message();
}

// The scheme matches by exact case and needs a space after it, so "bearer T" and a tab after
// "Bearer" both give no token. Only the ends of the rest are trimmed: "a b" keeps its inner space.
TEST(BearerToken, OnlyTheExactSchemeCountsAndTheRestIsTrimmed) {
  struct Case {
    std::optional<std::string_view> header;
    std::string token;
  };
  const Case cases[] = {
      {std::nullopt, ""},          {"", ""},           {"Bearer", ""},       {"Bearer ", ""},
      {"Bearer    ", ""},          {"bearer T", ""},   {"BEARER T", ""},     {"Basic T", ""},
      {"Bearer\tT", ""},           {"Bearer T", "T"},  {"Bearer   T  ", "T"}, {"Bearer a b", "a b"},
  };
  for (const auto& c : cases) {
    // The brackets make trailing blanks visible, so "Bearer" and "Bearer " can be told apart in a
    // failure.
    SCOPED_TRACE(c.header ? "[" + std::string(*c.header) + "]" : "no header");
    EXPECT_EQ(bearerToken(c.header), c.token);
  }
}

TEST(SessionToken, SixtyFourHexDigitsHashedAsTheirTextAndNoneWithoutRandomness) {
  auto t = newSessionToken();
  ASSERT_TRUE(t) << t.error().message();
  // regex_match covers the whole string, so a longer or shorter token fails too.
  EXPECT_TRUE(std::regex_match(t->token, std::regex("[0-9a-f]{64}"))) << t->token;
  // The hash is taken over the 64 characters as text, not over the bytes they spell.
  EXPECT_EQ(t->hash, platform::sha256Hex(t->token));
  // The well-known SHA-256 digest of "abc" pins the algorithm and the lowercase hex without
  // relying on sha256Hex, which the line above uses on both sides.
  EXPECT_EQ(hashSessionToken("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  // A source reports failure by returning false. The span is left unfilled here, so a token made
  // anyway would not be random.
  const auto broken = newSessionToken([](std::span<std::uint8_t>) { return false; });
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(), "secure random source failed");
}

class Sessions : public WorkspaceServiceTest {};

TEST_F(Sessions, ASessionLastsSevenHundredTwentyHoursAndKeepsOnlyTheTokensHash) {
  seedMember("u1", "w1");
  const std::string token = signIn("u1");
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM auth_sessions WHERE token_hash = ?", {hashSessionToken(token)}), 1);
  // The plain token finds no row, so a sign-in can be looked up through the hash alone.
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM auth_sessions WHERE token_hash = ?", {token}), 0);
  // 720 * 3600 is 2,592,000 seconds, measured between the two stored columns.
  EXPECT_EQ(store.count("SELECT expires_at - created_at FROM auth_sessions"), 720 * 3600);

  // Valid until its last second; expiring exactly now is expired.
  clock->advance(720h - 1s);
  auto user = access.currentUser(ctx, token);
  // Two layers: the outer result fails on a storage error, the inner optional is empty when no one
  // is signed in.
  ASSERT_TRUE(user && *user);
  EXPECT_EQ((*user)->ID, "u1");
  clock->advance(1s);
  user = access.currentUser(ctx, token);
  ASSERT_TRUE(user);
  // An expired session is an empty success, not an error; admit turns the same state into a 401.
  EXPECT_FALSE(*user);
  EXPECT_EQ(refusal(access.admit(ctx, token, "w1", Access::member)), "401 authentication required");
}

TEST_F(Sessions, TwoSignInsGiveTwoTokensThatBothWork) {
  seedMember("u1", "w1");
  const std::string a = signIn("u1");
  const std::string b = signIn("u1");
  EXPECT_NE(a, b);
  // The first token is tried after the second sign-in, which must add a session and not replace
  // the earlier one.
  EXPECT_EQ(refusal(access.admit(ctx, a, "w1", Access::member)), "admitted");
  EXPECT_EQ(refusal(access.admit(ctx, b, "w1", Access::member)), "admitted");
}

TEST_F(Sessions, AFailingRandomSourceMakesNoSession) {
  seedMember("u1", "w1");
  // Shares the fixture's repositories and clock and differs only in its random source, so the row
  // count below looks at the table this object would write to.
  const WorkspaceAccess broken({.users = repos.users, .workspaces = repos.workspaces, .sessions = repos.authSessions},
                               clock, [](std::span<std::uint8_t>) { return false; });
  auto token = broken.createSession(ctx, {.ID = "u1"});
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().message(), "secure random source failed");
  // The token is drawn before the insert, so the failure leaves no row behind.
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM auth_sessions"), 0);
}

TEST_F(Sessions, ASessionWhoseUserIsGoneSignsNoOneIn) {
  seedMember("u1", "w1");
  const std::string token = signIn("u1");
  // The session row has to survive this delete for the test to reach the missing-user case.
  store.exec("DELETE FROM users WHERE id = 'u1'");
  auto user = access.currentUser(ctx, token);
  ASSERT_TRUE(user) << user.error().message();
  EXPECT_FALSE(*user);
  // The membership row is still there; the missing user decides.
  for (const Access need : {Access::member, Access::modelAdmin}) {
    EXPECT_EQ(refusal(access.admit(ctx, token, "w1", need)), "401 authentication required");
  }
}

TEST_F(Sessions, AnyMemberIsAdmittedAndEveryoneElseRefused) {
  seedMember("u1", "w1");
  seedMember("u2", "w2", "editor");
  const std::string owner = signIn("u1");
  const std::string editor = signIn("u2");
  struct Case {
    const char* name;
    std::string token;
    std::string workspace;
    std::string want;
  };
  // Sixty-four 'a's have the shape of a real token but match no stored hash. A foreign workspace
  // and an unknown one get the same 403, so the answer doesn't reveal whether an id exists.
  const Case cases[] = {
      {"no token", "", "w1", "401 authentication required"},
      {"unknown token", std::string(64, 'a'), "w1", "401 authentication required"},
      {"owner", owner, "w1", "admitted"},
      {"any role is a member", editor, "w2", "admitted"},
      {"another workspace", editor, "w1", "403 workspace access denied"},
      {"an unknown workspace", owner, "w-none", "403 workspace access denied"},
      {"the id is not trimmed", owner, " w1", "403 workspace access denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(access.admit(ctx, c.token, c.workspace, Access::member)), c.want);
  }
}

TEST_F(Sessions, OnlyOwnerAdminAndModelAdminManageTheGateway) {
  struct Case {
    const char* role;
    bool manages;
  };
  // " admin " passes because the role is trimmed before comparing; "Admin" fails because case
  // counts, and "owner2" because the whole word must match.
  const Case cases[] = {{"owner", true},   {"admin", true},   {" admin ", true},  {"model_admin", true},
                        {"Admin", false},  {"editor", false}, {"viewer", false},  {"owner2", false}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("[") + c.role + "]");
    // A new user for each role, since all of them join w1 and each token must lead to exactly one
    // role.
    const std::string user = "u" + std::to_string(++n);
    seedMember(user, "w1", c.role);
    const std::string token = signIn(user);
    EXPECT_EQ(workspaceMemberCanManageModelGateway(c.role), c.manages);
    // The fallback is the opposite of the wanted answer, so an error fails the check whichever
    // answer is expected.
    EXPECT_EQ(access.canManageWorkspaceModelGateway(ctx, token, "w1").value_or(!c.manages), c.manages);
    EXPECT_EQ(refusal(access.admit(ctx, token, "w1", Access::modelAdmin)),
              c.manages ? "admitted" : "403 model gateway admin access required");
  }
  // A member of w9 only. Membership is checked before the role, so the refusal names the workspace
  // and not the missing admin role.
  seedMember("outsider", "w9");
  const std::string outsider = signIn("outsider");
  EXPECT_EQ(refusal(access.admit(ctx, outsider, "w1", Access::modelAdmin)), "403 workspace access denied");
  const auto theirs = access.canManageWorkspaceModelGateway(ctx, outsider, "w1");
  // A signed-in stranger gets an error here, while a caller without a token gets a plain false, as
  // the last check shows.
  ASSERT_FALSE(theirs);
  // The null test turns an error that is no refusal into a failed comparison instead of a crash.
  EXPECT_EQ(errors::refusalOf(theirs.error()) ? errors::refusalOf(theirs.error())->text : "", "workspace access denied");
  EXPECT_EQ(refusal(access.admit(ctx, "", "w1", Access::modelAdmin)), "401 authentication required");
  EXPECT_EQ(access.canManageWorkspaceModelGateway(ctx, "", "w1").value_or(true), false);
}

TEST_F(Sessions, TheFirstWorkspaceOrTheStoragesNotFound) {
  seedMember("u1", "w1");
  // On an error the fallback is a default workspace, so the failure shows up as a wrong id.
  EXPECT_EQ(access.firstWorkspaceForUser(ctx, "u1").value_or(orbilune::model::Workspace{}).ID, "w1");
  auto none = access.firstWorkspaceForUser(ctx, "nobody");
  ASSERT_FALSE(none);
  // The error is matched by identity and not by its text, so callers can tell "belongs to none"
  // from a storage failure.
  EXPECT_TRUE(platform::is(none.error(), platform::orm::ErrRecordNotFound()));
}

}  // namespace
}  // namespace orbilune::service::workspace::access::testing
