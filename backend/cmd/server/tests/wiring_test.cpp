#include "cmd/server/wiring.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>

#include "cmd/server/provider_slot.h"
#include "internal/config/agent_templates.h"
#include "internal/config/dev_team_store.h"
#include "internal/service/skill_critic.h"
#include "internal/service/skill_generator.h"
#include "tests/harness/fake_http_server.h"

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

TEST(Wiring, SkillFactoryAsksWithTheStartUpDefaultModel) {
  struct Case {
    const char* defaultModel;
    const char* generatorModel;
    const char* criticModel;
  };
  const Case cases[] = {{"m1", "m1", "m1"}, {"", "", "minimax"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.defaultModel);
    testing::FakeHttpServer vendor;
    const nlohmann::json reply = {
        {"choices",
         {{{"message",
            {{"content", "```yaml\nname: a\ndescription: b\nactions:\n  - name: c\n    handler: web_search\n```"}}}}}}};
    vendor.route("POST", "/chat", testing::jsonReply(200, reply.dump()));
    auto slot = makeProviderSlot(
        {.provider = "custom", .base_url = vendor.baseUrl() + "/chat", .default_model = c.defaultModel}, quietLogger());
    ASSERT_TRUE(slot) << slot.error().message();
    const Components wired = wireComponents({.logger = quietLogger(), .provider = *slot});
    ASSERT_TRUE(wired.skillGenerator);
    ASSERT_TRUE(wired.skillCritic);

    auto generated = wired.skillGenerator->Generate(platform::Context::Background(), {"x", "en"});
    ASSERT_TRUE(generated) << generated.error().message();
    wired.skillCritic->Review(platform::Context::Background(), &*generated);

    ASSERT_EQ(vendor.requests().size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(vendor.requests()[0].body)["model"], c.generatorModel);
    EXPECT_EQ(nlohmann::json::parse(vendor.requests()[1].body)["model"], c.criticModel);
  }
}

}  // namespace
}  // namespace orbilune::server
