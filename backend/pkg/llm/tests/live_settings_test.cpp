#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pkg/llm/live_settings.h"
#include "pkg/llm/shared_llm_config.h"

namespace orbilune::llm {
namespace {

// Each subscription hears every model stored while it lives, in order, and
// nothing once it is gone; a moved one keeps listening.
TEST(LiveSettings, ASubscriptionHearsEachNewModelWhileItLives) {
  LiveSettings live(nullptr, {.defaultModel = "m0"}, "./ws");
  std::vector<std::string> heard;
  std::optional<LiveSettings::Subscription> first(
      live.subscribe([&](const LiveSettings::Model& m) { heard.push_back("a:" + m.defaultModel); }));
  LiveSettings::Subscription second =
      live.subscribe([&](const LiveSettings::Model& m) { heard.push_back("b:" + m.defaultModel); });
  live.setModel({.defaultModel = "m1", .hasKey = true});
  EXPECT_EQ(live.model().defaultModel, "m1");
  EXPECT_TRUE(live.model().hasKey);

  LiveSettings::Subscription moved = std::move(second);
  first.reset();
  live.setModel({.defaultModel = "m2"});
  EXPECT_EQ(heard, (std::vector<std::string>{"a:m1", "b:m1", "b:m2"}));
  EXPECT_EQ(live.sandboxDir(), "./ws");
}

// The secrets are the block's as it stands at each read; none without one.
TEST(LiveSettings, TheSecretSettingsFollowTheBlock) {
  auto block = std::make_shared<SharedLLMConfig>();
  block->update([](LLMConfig& c) { c.api_key = "$KEY_A"; });
  const LiveSettings live(block, {}, "");
  EXPECT_EQ(live.secretSettings(), (std::vector<std::string>{"$KEY_A", ""}));
  block->update([](LLMConfig& c) { c.base_url = "${BASE_B}"; });
  EXPECT_EQ(live.secretSettings(), (std::vector<std::string>{"$KEY_A", "${BASE_B}"}));
  EXPECT_TRUE(LiveSettings(nullptr, {}, "").secretSettings().empty());
}

}  // namespace
}  // namespace orbilune::llm
