#pragma once
// The request records of the video factory and the stage review.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "pkg/platform/json/field.h"

namespace orbilune::handler {

struct GenerateVideoFactoryRequest {
  std::string TrendID, BrandID, AccountID, Topic, Platform, AspectRatio;
  int64_t DurationSeconds = 0;
  std::string Language, Voice, Script, MaterialMode, GenerationMode;
  int64_t BatchCount = 0;
  std::optional<std::string> ScheduledAt;

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = GenerateVideoFactoryRequest;
    return std::tuple{json::field("trend_id", &R::TrendID),
                      json::field("brand_id", &R::BrandID),
                      json::field("account_id", &R::AccountID),
                      json::field("topic", &R::Topic),
                      json::field("platform", &R::Platform),
                      json::field("aspect_ratio", &R::AspectRatio),
                      json::field("duration_seconds", &R::DurationSeconds),
                      json::field("language", &R::Language),
                      json::field("voice", &R::Voice),
                      json::field("script", &R::Script),
                      json::field("material_mode", &R::MaterialMode),
                      json::field("generation_mode", &R::GenerationMode),
                      json::field("batch_count", &R::BatchCount),
                      json::field("scheduled_at", &R::ScheduledAt)};
  }
};

struct ReviewVideoStageRequest {
  std::string Status;
  std::string Note;

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = ReviewVideoStageRequest;
    return std::tuple{json::field("status", &R::Status), json::field("note", &R::Note)};
  }
};

}  // namespace orbilune::handler
