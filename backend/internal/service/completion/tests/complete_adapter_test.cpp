/*
 * Runs the adapter over a real OpenAI provider against a local fake HTTP server, so the checks
 * cover the request as it goes over the wire and the reply as a caller receives it. One test
 * covers successful replies, the other a refusal by the vendor.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "internal/service/completion/complete_adapter.h"
#include "pkg/llm/openai_provider.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::service::completion {
namespace {

using nlohmann::json;
using orbilune::testing::FakeHttpServer;
using orbilune::testing::jsonReply;

TEST(CompleteAdapter, SendsOneUserMessageWithTheDefaultModelAndATokenLimit) {
  struct Case {
    const char* name;
    std::string defaultModel;
    std::string prompt;
  };
  const Case cases[] = {
      {"the configured default model", "m1", "write a haiku"},
      {"no default model stays empty", "", "x"},
      {"an empty prompt is still sent", "m1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server for each case makes request 0 the one this case sent.
    FakeHttpServer vendor;
    // The reply carries a think block and outer spaces, and the test expects just "done" once it
    // has passed through provider and adapter.
    vendor.route("POST", "/v1/chat/completions",
                 jsonReply(200, R"({"choices":[{"message":{"content":" <think>x</think> done "}}]})"));
    const llmCompleteAdapter adapter(llm::NewOpenAIProvider(vendor.baseUrl(), "k"), c.defaultModel);
    auto text = adapter.Complete(platform::Context::Background(), c.prompt);
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(*text, "done");
    // The whole body is compared, so an added or missing field fails the test too.
    EXPECT_EQ(json::parse(vendor.requests().at(0).body),
              (json{{"model", c.defaultModel},
                    {"messages", {{{"role", "user"}, {"content", c.prompt}}}},
                    {"temperature", 0},
                    {"max_tokens", 4096}}));
  }
}

TEST(CompleteAdapter, PassesTheProviderErrorOnUnchanged) {
  FakeHttpServer vendor;
  vendor.route("POST", "/v1/chat/completions", jsonReply(400, "model required"));
  const llmCompleteAdapter adapter(llm::NewOpenAIProvider(vendor.baseUrl(), "k"), "m1");
  auto text = adapter.Complete(platform::Context::Background(), "hi");
  ASSERT_FALSE(text);
  // The text is the provider's, status and body included; the adapter adds no prefix of its own.
  EXPECT_EQ(text.error().message(), "unexpected status 400: model required");
}

}  // namespace
}  // namespace orbilune::service::completion
