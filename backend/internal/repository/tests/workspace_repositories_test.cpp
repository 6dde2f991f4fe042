// The workspace API's repositories: sessions matched by hash and a strictly
// later expiry, a user's first workspace, usage summed over a half-open
// period, the subscription saved with its workspace as one, and a workspace
// created with its owner as one.

#include <gtest/gtest.h>

#include <string>

#include "internal/repository/tests/repo_fixture.h"
#include "pkg/platform/text.h"

namespace orbilune::repository::testing {
namespace {

using model::DateTime;
using orbilune::testing::k20240102;

// Whole-second instants, so the boundary cases below can step over a limit by exactly one.
DateTime atUnix(int64_t unix) { return DateTime::fromUnix(unix, 0, 0); }

// The helpers store rows through the repositories under test, so a broken Create or AddMember
// shows up in the tests that build on them.
class WorkspaceRepositories : public RepoTest {
 protected:
  // Stores a workspace owned by u1 and hands the record back. Owning it does not make u1 a member:
  // that takes a call to member(), which the IsMember check on w-other relies on.
  model::Workspace workspace(const std::string& id, int64_t created) {
    model::Workspace w{.ID = id, .Name = "W " + id, .OwnerID = "u1", .CreatedAt = atUnix(created), .UpdatedAt = atUnix(created)};
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so do not
    // compile in a function that returns one.
    EXPECT_TRUE(repos.workspaces->Create(ctx, w));
    return w;
  }
  // Every membership gets the same join time, so that time cannot tell two of them apart. A failed
  // ASSERT here leaves only the helper; the calling test goes on.
  void member(const std::string& workspaceID, const std::string& userID) {
    model::WorkspaceMember m{.WorkspaceID = workspaceID, .UserID = userID, .JoinedAt = atUnix(k20240102)};
    ASSERT_TRUE(repos.workspaces->AddMember(ctx, m));
    EXPECT_EQ(m.Role, "owner");  // the column default
  }
};

TEST_F(WorkspaceRepositories, ASessionMatchesOnlyItsHashWhileItsExpiryIsStrictlyLater) {
  ASSERT_TRUE(repos.authSessions->Create(
      ctx, {.ID = "s1", .UserID = "u1", .TokenHash = "h1", .ExpiresAt = atUnix(k20240102), .CreatedAt = atUnix(1),
            .UpdatedAt = atUnix(1)}));
  struct Case {
    const char* hash;
    int64_t now;
    bool found;
  };
  // The three h1 cases sit one second before the expiry, on it and one second after, and only the
  // first is live. The h2 case asks at time 0, long before the expiry, so only the hash can rule
  // it out.
  const Case cases[] = {
      {"h1", k20240102 - 1, true}, {"h1", k20240102, false}, {"h1", k20240102 + 1, false}, {"h2", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.hash) + " at " + std::to_string(c.now));
    auto s = repos.authSessions->FindLive(ctx, c.hash, atUnix(c.now));
    ASSERT_TRUE(s) << s.error().message();
    // ASSERT, since the next check dereferences the optional and must not run on an empty one.
    ASSERT_EQ(s->has_value(), c.found);
    if (c.found) {
      EXPECT_EQ((*s)->ExpiresAt.rfc3339(), "2024-01-02T03:04:05Z");  // read back in UTC
    }
  }
  // Stored as fixed-width text, so the comparison is the instant's.
  EXPECT_EQ(column("SELECT typeof(expires_at) || ':' || expires_at FROM auth_sessions").bytes(), "text:1704164645");
  // The answer is the number of rows deleted; the -1 keeps an error from passing as a count.
  EXPECT_EQ(repos.authSessions->DeleteByTokenHash(ctx, "h1").value_or(-1), 1);
}

TEST_F(WorkspaceRepositories, TheFirstWorkspaceIsTheOldestMembershipThenTheLowestId) {
  // A user without memberships is a success holding an empty optional, not an error.
  auto none = repos.workspaces->FirstForUser(ctx, "u1");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  workspace("w-late", k20240102 + 10);
  workspace("w-b", k20240102);
  workspace("w-a", k20240102);
  // The earliest created of the four, but only u2 joins it below, so it must not come back for u1.
  workspace("w-other", k20240102 - 10);
  // w-a is stored and joined last of the three, so insertion order cannot explain its being first.
  // It ties with w-b on creation time and wins on the lower id.
  for (const char* id : {"w-late", "w-b", "w-a"}) member(id, "u1");
  member("w-other", "u2");
  auto first = repos.workspaces->FirstForUser(ctx, "u1");
  // The first test is for the query's success, the second for a workspace in the answer.
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->ID, "w-a");
  // Each fallback is the opposite of the expected answer, so a failed query fails the check
  // instead of passing for a result.
  EXPECT_EQ(repos.workspaces->IsMember(ctx, "w-other", "u1").value_or(true), false);
  EXPECT_EQ(repos.workspaces->IsMember(ctx, "w-other", "u2").value_or(false), true);
  // One row per pair.
  model::WorkspaceMember again{.WorkspaceID = "w-a", .UserID = "u1", .Role = "admin", .JoinedAt = atUnix(1)};
  // The role and join time differ from the stored row, yet it is refused: the workspace and user
  // alone make the duplicate.
  EXPECT_FALSE(repos.workspaces->AddMember(ctx, again));
}

TEST_F(WorkspaceRepositories, UsageIsSummedPerTypeOverTheHalfOpenPeriod) {
  const int64_t start = k20240102;
  const int64_t end = k20240102 + 100;
  struct Event {
    const char* workspace;
    const char* type;
    int64_t quantity;
    int64_t created;
  };
  // For w1 the lead events at start and end - 1 count, 2 + 3 = 5. The 50 at end and the 70 just
  // before start fall outside, and the 9 belongs to w2.
  const Event events[] = {
      {"w1", "lead", 2, start},        {"w1", "lead", 3, end - 1},   {"w1", "lead", 50, end},
      {"w1", "lead", 70, start - 1},   {"w1", "custom", 4, start},   {"w2", "lead", 9, start},
  };
  for (const auto& e : events) {
    model::UsageEvent u{.ID = platform::newUUIDv4(), .WorkspaceID = e.workspace, .EventType = e.type,
                        .Quantity = e.quantity, .CreatedAt = atUnix(e.created)};
    ASSERT_TRUE(repos.usageEvents->Create(ctx, u));
  }
  auto sums = repos.usageEvents->QuantitiesByType(ctx, "w1", atUnix(start), atUnix(end));
  ASSERT_TRUE(sums) << sums.error().message();
  // Comparing the whole map also rules out stray types and sums from other workspaces.
  EXPECT_EQ(*sums, (std::map<std::string, int64_t>{{"custom", 4}, {"lead", 5}}));
}

TEST_F(WorkspaceRepositories, TheSubscriptionAndItsWorkspaceAreSavedTogetherOrNotAtAll) {
  // The workspace has to be stored first, because the save below updates its row.
  model::Workspace w = workspace("w1", k20240102);
  model::Subscription sub{.ID = "sub1", .WorkspaceID = "w1", .CurrentPeriodStart = atUnix(1), .CurrentPeriodEnd = atUnix(2),
                          .CreatedAt = atUnix(1), .UpdatedAt = atUnix(1)};
  ASSERT_TRUE(repos.subscriptions->Create(ctx, sub));
  EXPECT_EQ(sub.Plan, "starter");  // the column defaults come back
  EXPECT_EQ(sub.LeadLimit, 200);

  sub.Plan = "growth";
  w.Plan = "growth";
  // Both plans are set by the test; the save writes the two records as given.
  ASSERT_TRUE(repos.subscriptions->SaveWithWorkspace(ctx, sub, w));
  EXPECT_EQ(column("SELECT plan FROM subscriptions").bytes(), "growth");
  EXPECT_EQ(column("SELECT plan FROM workspaces").bytes(), "growth");

  // The second write fails: the first is rolled back with it.
  exec("CREATE TRIGGER refuse BEFORE UPDATE ON workspaces BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // Both records now ask for "pro", so a stored "growth" afterwards can only mean that the write
  // did not stay.
  sub.Plan = "pro";
  w.Plan = "pro";
  auto failed = repos.subscriptions->SaveWithWorkspace(ctx, sub, w);
  ASSERT_FALSE(failed);
  // The trigger's own text shows that the save failed at the workspace update and not for some
  // unrelated reason.
  EXPECT_NE(failed.error().message().find("refused"), std::string::npos) << failed.error().message();
  EXPECT_EQ(column("SELECT plan FROM subscriptions").bytes(), "growth");
}

TEST_F(WorkspaceRepositories, AWorkspaceAndItsOwnerAreCreatedTogetherOrNotAtAll) {
  model::Workspace w{.ID = "w1", .Name = "W", .OwnerID = "u1", .CreatedAt = atUnix(1), .UpdatedAt = atUnix(1)};
  model::WorkspaceMember owner{.WorkspaceID = "w1", .UserID = "u1", .JoinedAt = atUnix(1)};
  ASSERT_TRUE(repos.workspaces->CreateWithOwner(ctx, w, owner));
  EXPECT_EQ(w.Plan, "starter");  // the column defaults come back
  EXPECT_EQ(owner.Role, "owner");
  EXPECT_TRUE(repos.workspaces->IsMember(ctx, "w1", "u1").value_or(false));

  // Set up after the first creation, so w1 goes through and only the membership insert of w2 is
  // refused.
  exec("CREATE TRIGGER refuse BEFORE INSERT ON workspace_members BEGIN SELECT RAISE(ABORT, 'refused'); END");
  model::Workspace w2{.ID = "w2", .Name = "W", .OwnerID = "u1", .CreatedAt = atUnix(1), .UpdatedAt = atUnix(1)};
  model::WorkspaceMember owner2{.WorkspaceID = "w2", .UserID = "u1", .JoinedAt = atUnix(1)};
  ASSERT_FALSE(repos.workspaces->CreateWithOwner(ctx, w2, owner2));
  // The trigger does not touch the workspaces table, so w2 being absent shows that its row did not
  // outlive the refused membership.
  EXPECT_FALSE(repos.workspaces->GetByID(ctx, "w2").value_or(std::nullopt));
}

}  // namespace
}  // namespace orbilune::repository::testing
