#pragma once
// The rule-based operating advice of the social operations console: a fixed
// set of advice types, each added when a condition on the workspace's
// records holds, with fixed texts, computed evidence and a priority. No
// language model is involved.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/model/agent_role.h"
#include "internal/model/datetime.h"
#include "internal/model/platform_account.h"
#include "internal/model/publish_job.h"
#include "internal/model/trend_item.h"
#include "pkg/platform/json/field.h"

namespace orbilune::service::workspace::delivery {

// One piece of advice.
struct AISuggestion {
  std::string Type;
  std::string Priority;  // "high" or "medium"
  std::string Title;
  std::string Summary;
  std::string Evidence;
  std::string Action;
  std::string Guardrail;

  static constexpr auto fields() {
    namespace json = platform::json;
    using A = AISuggestion;
    return std::tuple{json::field("type", &A::Type),         json::field("priority", &A::Priority),
                      json::field("title", &A::Title),       json::field("summary", &A::Summary),
                      json::field("evidence", &A::Evidence), json::field("action", &A::Action),
                      json::field("guardrail", &A::Guardrail)};
  }
};

// The sort rank of a priority, trimmed and lower-cased: high 3, medium 2,
// low 1, anything else 0.
int advicePriority(std::string_view priority);

// What the advice is built from; trends hottest first, the most recently
// captured first among equals.
struct AdviceInputs {
  std::vector<orbilune::model::PlatformAccount> accounts;
  std::vector<orbilune::model::PublishJob> jobs;
  std::vector<orbilune::model::TrendItem> trends;
  std::vector<orbilune::model::AgentRole> roles;
  int64_t pendingReplies = 0;
};

// The advice in order of addition, sorted stably by priority, highest
// first; "now" dates the hottest trend.
std::vector<AISuggestion> aiAdviceOf(const AdviceInputs& in, const orbilune::model::DateTime& now);

}  // namespace orbilune::service::workspace::delivery
