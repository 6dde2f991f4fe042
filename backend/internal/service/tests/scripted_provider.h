#pragma once
// A chat provider that answers from a script and keeps what it was asked,
// for services whose vendor wire format does not matter to the test.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "pkg/llm/provider.h"

namespace orbilune::service::testing {

class ScriptedProvider final : public llm::LLMProvider {
 public:
  // Each Chat takes the next reply; past the end it fails.
  explicit ScriptedProvider(std::vector<platform::Result<std::string>> replies) : replies_(std::move(replies)) {}

  platform::Result<llm::ChatResponse> Chat(const platform::Context&, const llm::ChatRequest& req) const override {
    std::lock_guard lock(mu_);
    requests_.push_back(req);
    if (next_ >= replies_.size()) return platform::fail("no scripted reply left");
    auto reply = replies_[next_++];
    if (!reply) return platform::fail(reply.error());
    llm::ChatResponse resp;
    resp.Content = *reply;
    return resp;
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
  mutable std::mutex mu_;  // guards requests_ and next_
  const std::vector<platform::Result<std::string>> replies_;
  mutable std::vector<llm::ChatRequest> requests_;
  mutable std::size_t next_ = 0;
};

}  // namespace orbilune::service::testing
