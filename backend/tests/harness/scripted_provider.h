#pragma once
// A chat provider that answers from a script and keeps what it was asked,
// for code whose vendor wire format does not matter to the test.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "pkg/llm/provider.h"

namespace orbilune::testing {

class ScriptedProvider final : public llm::LLMProvider {
 public:
  using Script = std::function<platform::Result<llm::ChatResponse>(const platform::Context&, const llm::ChatRequest&)>;

  // Every Chat is answered by script.
  explicit ScriptedProvider(Script script) : script_(std::move(script)) {}
  // Each Chat takes the next reply as its content; past the end it fails.
  explicit ScriptedProvider(std::vector<platform::Result<std::string>> replies)
      : script_([queue = std::make_shared<Queue>(std::move(replies))](const platform::Context&,
                                                                       const llm::ChatRequest&) { return queue->take(); }) {}

  // Answers every request with content.
  static std::shared_ptr<ScriptedProvider> replying(std::string content) {
    return std::make_shared<ScriptedProvider>(
        [content](const platform::Context&, const llm::ChatRequest&) -> platform::Result<llm::ChatResponse> {
          return llm::ChatResponse{.Content = content};
        });
  }

  platform::Result<llm::ChatResponse> Chat(const platform::Context& ctx, const llm::ChatRequest& req) const override {
    {
      std::lock_guard lock(mu_);
      requests_.push_back(req);
    }
    return script_(ctx, req);
  }
  platform::Result<void> ChatStream(const platform::Context&, const llm::ChatRequest&,
                                    const llm::StreamCallback&) const override {
    return platform::fail("not scripted");
  }
  std::string Name() const override { return "scripted"; }

  std::vector<llm::ChatRequest> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  // The replies of the list form, taken in order by concurrent calls.
  class Queue {
   public:
    explicit Queue(std::vector<platform::Result<std::string>> replies) : replies_(std::move(replies)) {}
    platform::Result<llm::ChatResponse> take() {
      std::lock_guard lock(mu_);
      if (next_ >= replies_.size()) return platform::fail("no scripted reply left");
      const auto& reply = replies_[next_++];
      if (!reply) return platform::fail(reply.error());
      return llm::ChatResponse{.Content = *reply};
    }

   private:
    std::mutex mu_;  // guards next_
    const std::vector<platform::Result<std::string>> replies_;
    std::size_t next_ = 0;
  };

  const Script script_;
  mutable std::mutex mu_;  // guards requests_
  mutable std::vector<llm::ChatRequest> requests_;
};

}  // namespace orbilune::testing
