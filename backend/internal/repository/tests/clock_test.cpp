/*
 * Proves that repositories built on a fake clock take their stamps and deadlines from it and not
 * from the system time. Time moves only through clock->advance, and the advances add up within a
 * test, so expected values depend on the order of the steps.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "internal/repository/tests/repo_fixture.h"
#include "pkg/platform/clock.h"

namespace orbilune::repository::testing {
namespace {

using namespace std::chrono_literals;
using model::DateTime;

class ClockedRepos : public ClockedRepoTest {};

TEST_F(ClockedRepos, StampsFollowTheFakeClock) {
  model::Agent agent{.Name = "ada"};
  ASSERT_TRUE(repos.agents->Create(ctx, agent));
  clock->advance(90s);
  ASSERT_TRUE(repos.agents->Update(ctx, agent));
  const auto stored = repos.agents->GetByID(ctx, agent.ID).value().value();
  EXPECT_EQ(stored.CreatedAt.unix(), k20240102);
  EXPECT_EQ(stored.UpdatedAt.unix(), k20240102 + 90);

  clock->advance(1h);
  model::ExperienceItem item{.Type = "lesson", .Content = "c"};
  ASSERT_TRUE(repos.experiences->Create(ctx, item));
  // Both advances count: 03:04:05 plus 90 seconds plus one hour is 04:05:35, or 3690 seconds after
  // the start.
  EXPECT_EQ(item.CreatedAt, "2024-01-02 04:05:35");

  ASSERT_TRUE(repos.keyValues->Set(ctx, "k", "v"));
  EXPECT_EQ(column("SELECT updated_at FROM key_values WHERE \"key\" = 'k'").bytes(),
            DateTime::fromUnix(k20240102 + 3690).rfc3339());  // the local zone, as Set writes it
}

TEST_F(ClockedRepos, AClaimedTaskGoesStaleAsTheClockMoves) {
  model::Task task{.ProjectID = "p", .Type = "code", .Payload = model::RawJson("{}")};
  ASSERT_TRUE(repos.tasks->Enqueue(ctx, task));
  const auto claimed = repos.tasks->ClaimPending(ctx, "agent", 1);
  ASSERT_TRUE(claimed) << claimed.error().message();
  EXPECT_EQ(claimed->StartedAt->unix(), k20240102);

  auto staleIDs = [&] {
    const auto stale = repos.tasks->GetStale(ctx, 10min);
    EXPECT_TRUE(stale.has_value());
    std::vector<std::string> ids;
    for (const auto& t : stale.value_or(std::vector<model::Task>{})) ids.push_back(t.ID);
    return ids;
  };
  // With a limit of 10 minutes the task is still fresh at 9. The next step brings the total to 11,
  // so the start lies before now - 10min.
  clock->advance(9min);
  EXPECT_TRUE(staleIDs().empty());
  clock->advance(2min);
  EXPECT_EQ(staleIDs(), std::vector<std::string>{task.ID});
}

}  // namespace
}  // namespace orbilune::repository::testing
