#pragma once
// The captured log with each line decoded without its time, so that whole
// lines compare.

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/harness/captured_log.h"

namespace orbilune::service::testing {

struct CapturedLog : orbilune::testing::CapturedLog {
  std::vector<nlohmann::json> lines() const {
    std::vector<nlohmann::json> out;
    for (const auto& l : orbilune::testing::CapturedLog::lines()) {
      auto line = nlohmann::json(l);
      line.erase("time");
      out.push_back(std::move(line));
    }
    return out;
  }

  // The lines whose message is msg.
  std::vector<nlohmann::json> withMessage(std::string_view msg) const {
    std::vector<nlohmann::json> out;
    for (auto& l : lines()) {
      if (l.value("message", "") == msg) out.push_back(std::move(l));
    }
    return out;
  }
};

}  // namespace orbilune::service::testing
