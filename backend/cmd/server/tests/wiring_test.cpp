#include "cmd/server/wiring.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "internal/config/agent_templates.h"
#include "internal/config/dev_team_store.h"

namespace orbilune::server {
namespace {

platform::Logger quietLogger() {
  static std::FILE* sink = std::tmpfile();
  return platform::Logger(std::make_shared<platform::LogSink>(sink));
}

TEST(Wiring, ComponentsShareTheLoadedTeamsAndTemplates) {
  auto teams = std::make_shared<config::DevTeamStore>(config::DevTeamsConfig{{{.ID = "alpha"}}});
  auto templates = std::make_shared<const config::AgentTemplatesConfig>(
      config::AgentTemplatesConfig{{{.Name = "coder"}}});
  const Components c = wireComponents({.logger = quietLogger(), .teams = teams, .agentTemplates = templates});
  // One list: a change through the components is a change for every holder.
  EXPECT_EQ(c.teams, teams);
  EXPECT_EQ(c.agentTemplates, templates);

  const Components none = wireComponents({.logger = quietLogger()});
  ASSERT_NE(none.teams, nullptr);
  EXPECT_EQ(none.teams->size(), 0u);
  ASSERT_NE(none.agentTemplates, nullptr);
  EXPECT_TRUE(none.agentTemplates->Templates.empty());
}

}  // namespace
}  // namespace orbilune::server
