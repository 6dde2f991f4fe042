#pragma once
// A log sink in a temporary file, read back as one JSON object a line.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pkg/platform/logger.h"

namespace orbilune::service::testing {

struct CapturedLog {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{std::tmpfile(), &std::fclose};
  std::shared_ptr<platform::LogSink> sink = std::make_shared<platform::LogSink>(file.get(), platform::Level::Trace);
  platform::Logger logger{sink};

  std::vector<nlohmann::json> lines() const {
    sink->flush();
    std::rewind(file.get());
    std::string text;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file.get())) > 0;) text.append(buf, n);
    std::vector<nlohmann::json> out;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      auto line = nlohmann::json::parse(text.substr(at, end - at));
      line.erase("time");
      out.push_back(std::move(line));
    }
    return out;
  }

  // The lines whose message is msg.
  std::vector<nlohmann::json> withMessage(const std::string& msg) const {
    std::vector<nlohmann::json> out;
    for (auto& l : lines()) {
      if (l.value("message", "") == msg) out.push_back(l);
    }
    return out;
  }
};

}  // namespace orbilune::service::testing
