/*
 * Adds a configured team to a project in a migrated database and checks the agent records that
 * come of it: a missing one is made from the team's member, an existing one stays as it was.
 */
#include "internal/service/project/project_agents.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "internal/config/dev_team_store.h"
#include "internal/repository/agent_repository.h"
#include "internal/repository/project_agent_repository.h"
#include "pkg/platform/context.h"
#include "tests/harness/migrated_db.h"

namespace orbilune::service::project {
namespace {

using platform::Context;

TEST(ProjectAgents, AMemberWithoutARecordGetsAnOnlineAgentAndOneWithAKeepsIt) {
  orbilune::testing::MigratedDb db;
  const Context ctx = Context::Background();
  auto teams = std::make_shared<config::DevTeamStore>(config::DevTeamsConfig{
      .Teams = {config::DevTeam{.ID = "T",
                                .Members = {config::TeamMember{.ID = "m1", .Name = "Writer", .Duty = "writes", .MaxLoad = 4},
                                            config::TeamMember{.ID = "m2", .Name = "Editor", .Duty = "edits"}}}}});
  // Name and role differ from the team's m2, and "busy" differs from the "online" of a new agent,
  // so an overwrite would show.
  model::Agent existing{.ID = "m2", .Name = "Kept", .RoleDescription = "own role", .Status = "busy", .MaxLoad = 7};
  ASSERT_TRUE(db.repos.agents->Create(ctx, existing));
  const ProjectAgentService svc(db.repos.projectAgents, db.repos.agents, teams);

  EXPECT_EQ(svc.AddTeam(ctx, "P", "T", ""), 2);
  auto made = db.repos.agents->GetByID(ctx, "m1");
  // The outer check is for a failed lookup, the inner one for an absent record.
  ASSERT_TRUE(made && *made);
  EXPECT_EQ((*made)->Name, "Writer");
  EXPECT_EQ((*made)->RoleDescription, "writes");
  EXPECT_EQ((*made)->Status, "online");
  EXPECT_EQ((*made)->MaxLoad, 4);
  EXPECT_EQ((*made)->TeamID, "");
  auto kept = db.repos.agents->GetByID(ctx, "m2");
  ASSERT_TRUE(kept && *kept);
  EXPECT_EQ((*kept)->Name, "Kept");
  EXPECT_EQ((*kept)->Status, "busy");

  // Adding again with "m1" answers 1, yet the list below still has two entries: a member already
  // there is not listed twice.
  EXPECT_EQ(svc.AddTeam(ctx, "P", "T", "m1"), 1);
  EXPECT_EQ(svc.AddTeam(ctx, "P", "t", ""), std::nullopt);  // ids compare exactly
  auto listed = svc.List(ctx, "P");
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 2u);
}

}  // namespace
}  // namespace orbilune::service::project
