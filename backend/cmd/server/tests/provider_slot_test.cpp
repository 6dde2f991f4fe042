/*
 * Checks how a provider slot is built from an llm block and what the wiring then makes of it. Each
 * test calls makeProviderSlot with its own settings and the process environment, and the two later
 * tests pass the slot on to wireComponents. They separate what is fixed at wiring time (the model
 * that completion sends) from what follows later edits of the slot's llmConfig (the variables
 * withheld from tool children). A fake HTTP server plays the model vendor, so the request body can
 * be read back after the call.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>

#include "cmd/server/provider_slot.h"
#include "cmd/server/wiring.h"
#include "internal/service/completion/llm_provider.h"
#include "internal/service/skill/tools/child_environment.h"
#include "internal/service/skill/tools/child_environment.h"
#include "pkg/platform/orm/db.h"
#include "pkg/platform/text.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/scoped_env.h"

namespace orbilune::server {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using orbilune::testing::FakeHttpServer;
using orbilune::testing::jsonReply;

platform::Logger quiet() { return platform::Logger(std::make_shared<platform::LogSink>(nullptr)); }

TEST(ProviderSlot, HoldsTheFactorysProviderAndTheStartUpDefaultModel) {
  auto slot = makeProviderSlot({.provider = "kimi", .default_model = "m1"}, quiet(),
                               llm::FactoryEnvironment::of(platform::processEnv()));
  ASSERT_TRUE(slot) << slot.error().message();
  // The provider made for "kimi" reports the name "openai"; the settings checked below keep the
  // configured name.
  EXPECT_EQ((*slot)->provider->Name(), "openai");
  EXPECT_EQ((*slot)->defaultModel, "m1");
  // Pointers are compared: the factory must return the very provider the slot holds and share its
  // config block, not equal copies of them.
  EXPECT_EQ((*slot)->factory->GetProvider("kimi")->get(), (*slot)->provider.get());
  EXPECT_EQ((*slot)->factory->config(), (*slot)->llmConfig);
  EXPECT_EQ((*slot)->llmConfig->snapshot().provider, "kimi");

  // An unsupported name gives an error instead of a slot, and the message repeats the name as
  // written.
  auto unknown = makeProviderSlot({.provider = "Claude"}, quiet(), llm::FactoryEnvironment::of(platform::processEnv()));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "unsupported provider: Claude");
}

TEST(ProviderSlot, WiredCompletionSendsTheStartUpDefaultModelAndATokenLimit) {
  FakeHttpServer vendor;
  vendor.route("POST", "/chat", jsonReply(200, R"({"choices":[{"message":{"content":"pong"}}]})"));
  // For "custom" the base URL is the full chat address: the request arrives at "/chat" with
  // nothing appended.
  auto slot = makeProviderSlot({.provider = "custom", .base_url = vendor.baseUrl() + "/chat", .default_model = "m1"},
                               quiet(), llm::FactoryEnvironment::of(platform::processEnv()));
  ASSERT_TRUE(slot) << slot.error().message();

  const fs::path dir = fs::temp_directory_path() / ("orbilune-wiring-" + platform::randomAlnum(8));
  fs::create_directories(dir);
  auto db = platform::orm::Db::open((dir / "t.db").string());
  ASSERT_TRUE(db) << db.error().message();
  {
    // The components end with this block, so they are gone before the database handle is reset and
    // its directory deleted.
    Components c = wireComponents({.logger = quiet(), .database = *db, .provider = *slot});
    EXPECT_EQ(c.llm, *slot);
    // An edit of the live block after start-up does not reach this view.
    (*slot)->llmConfig->update([](llm::LLMConfig& cfg) { cfg.default_model = "m2"; });
    ASSERT_TRUE(c.completion);
    auto text = c.completion->Complete(platform::Context::Background(), "ping");
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(*text, "pong");
  }
  db->reset();
  fs::remove_all(dir);

  const json body = json::parse(vendor.requests().at(0).body);
  EXPECT_EQ(body["model"], "m1");
  // The settings above name no limit, yet the body carries 4096.
  EXPECT_EQ(body["max_tokens"], 4096);
  EXPECT_EQ(body["messages"], json::parse(R"([{"role":"user","content":"ping"}])"));
}

// The variables the live llm block names for its key and base URL stay out
// of tool children, also after the block is edited.
TEST(ProviderSlot, ToolChildrenNeverSeeTheVariablesTheLiveSettingsName) {
  using orbilune::testing::ScopedEnv;
  // All three are set before the slot is built, so LATER_KEY is already present while no setting
  // names it.
  const ScopedEnv vars[] = {{"WIRED_KEY", "k1"}, {"WIRED_BASE", "http://127.0.0.1:9"}, {"LATER_KEY", "k2"}};
  // Wiring hands the children's environment the slot's live block.
  auto slot = makeProviderSlot({.provider = "custom", .api_key = "$WIRED_KEY", .base_url = "${WIRED_BASE}"}, quiet(),
                               llm::FactoryEnvironment::of(platform::processEnv()));
  ASSERT_TRUE(slot) << slot.error().message();
  const Components c = wireComponents({.logger = quiet(), .provider = *slot});
  const service::skill::tools::ChildEnvironment& children = c.children;
  auto env = children.variables();
  // Both spellings count as a reference: "$WIRED_KEY" and "${WIRED_BASE}".
  EXPECT_FALSE(env.contains("WIRED_KEY"));
  EXPECT_FALSE(env.contains("WIRED_BASE"));
  EXPECT_TRUE(env.contains("LATER_KEY"));

  (*slot)->llmConfig->update([](llm::LLMConfig& cfg) { cfg.api_key = "${LATER_KEY}"; });
  // The withheld names are worked out again on this call: LATER_KEY now drops out, and WIRED_KEY,
  // no longer named by api_key, comes back.
  env = children.variables();
  EXPECT_FALSE(env.contains("LATER_KEY"));
  EXPECT_TRUE(env.contains("WIRED_KEY"));
}

}  // namespace
}  // namespace orbilune::server
