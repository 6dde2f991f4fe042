#pragma once
// Doubles shared by the layer tests: a provider whose replies a test
// scripts, a logger that drops everything and one that keeps it.

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/llm/provider.h"
#include "pkg/platform/logger.h"
#include "tests/harness/captured_log.h"

namespace orbilune::collaboration::testing {

using orbilune::testing::CapturedLog;

class ScriptedProvider final : public llm::LLMProvider {
 public:
  using Script = std::function<platform::Result<llm::ChatResponse>(const platform::Context&, const llm::ChatRequest&)>;
  explicit ScriptedProvider(Script script) : script_(std::move(script)) {}
  // Answers every request with content.
  static std::shared_ptr<ScriptedProvider> replying(std::string content) {
    return std::make_shared<ScriptedProvider>(
        [content](const platform::Context&, const llm::ChatRequest&) -> platform::Result<llm::ChatResponse> {
          return llm::ChatResponse{.Content = content};
        });
  }

  platform::Result<llm::ChatResponse> Chat(const platform::Context& ctx, const llm::ChatRequest& req) const override {
    {
      std::lock_guard lk(mu_);
      requests_.push_back(req);
    }
    return script_(ctx, req);
  }
  platform::Result<void> ChatStream(const platform::Context&, const llm::ChatRequest&,
                                    const llm::StreamCallback&) const override {
    return platform::fail("not streamed");
  }
  std::string Name() const override { return "scripted"; }

  std::vector<llm::ChatRequest> requests() const {
    std::lock_guard lk(mu_);
    return requests_;
  }

 private:
  const Script script_;
  mutable std::mutex mu_;  // guards requests_
  mutable std::vector<llm::ChatRequest> requests_;
};

inline platform::Logger quietLogger() { return platform::Logger(std::make_shared<platform::LogSink>(nullptr)); }


}  // namespace orbilune::collaboration::testing
