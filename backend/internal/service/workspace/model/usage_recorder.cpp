/*
 * Builds a usage event from the caller's values and hands it to the repository, and separately
 * writes the JSON text that describes a model call. The two meet only in the caller, which passes
 * that text to recordUsage as metadata; it is stored unparsed. The recorder holds nothing but
 * shared pointers to the repository and the clock, so calls leave no state behind in it.
 */
#include "internal/service/workspace/model/usage_recorder.h"

#include "pkg/platform/json/record.h"
#include "pkg/platform/text.h"

namespace orbilune::service::workspace::model {

UsageRecorder::UsageRecorder(std::shared_ptr<repository::UsageEventRepository> events,
                             std::shared_ptr<const platform::WallClock> clock)
    : events_(std::move(events)), clock_(std::move(clock)) {}

void UsageRecorder::recordUsage(const platform::Context& ctx, const std::string& workspaceID,
                                const std::string& eventType, int64_t quantity, const std::string& referenceID,
                                const std::string& metadata) const {
  // Each call makes a new ID, and nothing here looks for an earlier event with the same
  // referenceID, so recording the same work twice submits two events.
  orbilune::model::UsageEvent event{.ID = platform::newUUIDv4(),
                                    .WorkspaceID = workspaceID,
                                    .EventType = eventType,
                                    .Quantity = quantity < 1 ? 1 : quantity,
                                    .ReferenceID = referenceID,
                                    .Metadata = metadata,
                                    .CreatedAt = orbilune::model::DateTime::nowUTC(*clock_)};
  (void)events_->Create(ctx, event);  // usage is never worth failing the work it counts
}

std::string providerUsageMetadata(std::string_view provider, std::string_view model, std::string_view routingMode,
                                  std::string_view source) {
  // Escaped as the app's other JSON texts are (<, > and & as \u escapes).
  platform::json::ObjectWriter w(platform::json::Escaping::Html);
  // The call order fixes the member order in the text, so moving a call changes the stored string.
  w.str("model", model).str("provider", provider).str("routing_mode", routingMode).str("source", source);
  // The fallback is an empty string, not an empty JSON object, so a reader of the metadata must
  // allow for text that doesn't parse.
  return w.done().value_or("");
}

}  // namespace orbilune::service::workspace::model
