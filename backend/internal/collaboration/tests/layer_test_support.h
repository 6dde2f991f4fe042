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

namespace orbilune::collaboration::testing {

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

// A logger writing every level into a temporary file, read back as text.
struct LogCapture {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{std::tmpfile(), &std::fclose};
  std::shared_ptr<platform::LogSink> sink = std::make_shared<platform::LogSink>(file.get(), platform::Level::Trace);
  platform::Logger logger{sink};

  std::string text() const {
    sink->flush();
    std::rewind(file.get());
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file.get())) > 0;) out.append(buf, n);
    return out;
  }
  // The first line with that message; empty when there is none.
  std::string line(std::string_view message) const {
    const std::string all = text();
    const auto at = all.find("\"message\":\"" + std::string(message) + "\"");
    if (at == std::string::npos) return "";
    const auto newline = all.rfind('\n', at);
    const std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
    return all.substr(begin, all.find('\n', at) - begin);
  }
};

}  // namespace orbilune::collaboration::testing
