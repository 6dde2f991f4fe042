#pragma once
// Usage events of the workspaces: what the generation and creation routes
// record after their work succeeds. Recording never makes a request fail.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "internal/repository/usage_event_repository.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"

namespace orbilune::service::workspace::model {

// The event types the routes record; the billing summary shows each.
inline constexpr std::string_view kUsageContentPlan = "content_plan";
inline constexpr std::string_view kUsageAIExecution = "ai_execution";
inline constexpr std::string_view kUsageLead = "lead";

class UsageRecorder {
 public:
  UsageRecorder(std::shared_ptr<repository::UsageEventRepository> events,
                std::shared_ptr<const platform::WallClock> clock);

  // Appends one event stamped now (UTC); a quantity below 1 is stored as 1.
  // A failed insert is dropped: not reported, not logged, not retried.
  void recordUsage(const platform::Context& ctx, const std::string& workspaceID, const std::string& eventType,
                   int64_t quantity, const std::string& referenceID, const std::string& metadata) const;

 private:
  std::shared_ptr<repository::UsageEventRepository> events_;
  std::shared_ptr<const platform::WallClock> clock_;
};

// The metadata of one model call: compact JSON with exactly the members
// model, provider, routing_mode and source, in that order; "" if it cannot
// be written.
std::string providerUsageMetadata(std::string_view provider, std::string_view model, std::string_view routingMode,
                                  std::string_view source);

}  // namespace orbilune::service::workspace::model
