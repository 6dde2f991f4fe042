#pragma once
// A logger writing every level into a temporary file, read back as text or
// as one JSON object a line.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "pkg/platform/logger.h"
#include "pkg/platform/tests/file_text.h"

namespace orbilune::testing {

struct CapturedLog {
  // Declared first so it closes after the sink is gone.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{std::tmpfile(), &std::fclose};
  std::shared_ptr<platform::LogSink> sink = std::make_shared<platform::LogSink>(file.get(), platform::Level::Trace);
  platform::Logger logger{sink};

  std::string text() const {
    sink->flush();
    return platform::testing::readAll(file.get());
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

  // Every line decoded, its keys in the order written.
  std::vector<nlohmann::ordered_json> lines() const {
    const std::string all = text();
    std::vector<nlohmann::ordered_json> out;
    for (std::size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
      out.push_back(nlohmann::ordered_json::parse(all.substr(at, end - at)));
    }
    return out;
  }

  // The first decoded line with that message.
  std::optional<nlohmann::ordered_json> find(std::string_view message) const {
    for (auto& l : lines()) {
      if (l.value("message", "") == message) return l;
    }
    return std::nullopt;
  }

  // Every decoded line with that message.
  std::vector<nlohmann::ordered_json> withMessage(std::string_view message) const {
    std::vector<nlohmann::ordered_json> out;
    for (auto& l : lines()) {
      if (l.value("message", "") == message) out.push_back(std::move(l));
    }
    return out;
  }
};

}  // namespace orbilune::testing
