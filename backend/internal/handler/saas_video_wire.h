#pragma once
// The request records of the video factory and the stage review.

#include <string>
#include <tuple>

#include "internal/service/workspace/delivery/video_factory.h"
#include "pkg/platform/json/field.h"

namespace orbilune::handler {

// POST social-ops/video-factory: the factory's request and the trend it starts
// from, which the route looks up.
struct GenerateVideoFactoryRequest : service::workspace::delivery::VideoFactoryRequest {
  std::string TrendID;

  static constexpr auto fields() {
    return std::tuple_cat(std::tuple{platform::json::field("trend_id", &GenerateVideoFactoryRequest::TrendID)},
                          service::workspace::delivery::VideoFactoryRequest::fields());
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
