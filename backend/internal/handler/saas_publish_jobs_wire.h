#pragma once
// The request records of the publish job routes. A create and a patch
// share the texts a patch may change; the brand, plan, asset, platform and
// content type are set on create only.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "pkg/platform/json/field.h"

namespace orbilune::handler {

struct PublishJobTexts {
  std::string AccountID;
  std::string Title;
  std::string Caption;
  std::string MediaPath;
  std::string Tags;
  std::optional<std::string> ScheduledAt;  // null reads as absent
  std::string ReviewStatus;
  std::string PublishStatus;
  std::string ManualPackage;

  static constexpr auto fields() {
    namespace json = platform::json;
    using T = PublishJobTexts;
    return std::tuple{json::field("account_id", &T::AccountID),         json::field("title", &T::Title),
                      json::field("caption", &T::Caption),              json::field("media_path", &T::MediaPath),
                      json::field("tags", &T::Tags),                    json::field("scheduled_at", &T::ScheduledAt),
                      json::field("review_status", &T::ReviewStatus),   json::field("publish_status", &T::PublishStatus),
                      json::field("manual_package", &T::ManualPackage)};
  }
};

struct CreatePublishJobRequest : PublishJobTexts {
  std::string BrandID;
  std::string PlanID;
  std::string AssetID;
  std::string Platform;
  std::string ContentType;

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = CreatePublishJobRequest;
    return std::tuple_cat(std::tuple{json::field("brand_id", &R::BrandID), json::field("plan_id", &R::PlanID),
                                     json::field("asset_id", &R::AssetID), json::field("platform", &R::Platform),
                                     json::field("content_type", &R::ContentType)},
                          PublishJobTexts::fields());
  }
};

struct UpdatePublishJobRequest : PublishJobTexts {
  std::string ExternalPublishID;
  std::string MetricsSnapshot;
  std::string CommentSyncStatus;
  std::string LastError;

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = UpdatePublishJobRequest;
    return std::tuple_cat(PublishJobTexts::fields(),
                          std::tuple{json::field("external_publish_id", &R::ExternalPublishID),
                                     json::field("metrics_snapshot", &R::MetricsSnapshot),
                                     json::field("comment_sync_status", &R::CommentSyncStatus),
                                     json::field("last_error", &R::LastError)});
  }
};

struct SubmitPublishJobRequest {
  std::string ExternalPublishID;

  static constexpr auto fields() {
    return std::tuple{platform::json::field("external_publish_id", &SubmitPublishJobRequest::ExternalPublishID)};
  }
};

struct RecordPublishMetricsRequest {
  int64_t Views = 0;
  int64_t Likes = 0;
  int64_t Comments = 0;
  int64_t Saves = 0;
  int64_t Shares = 0;
  int64_t Leads = 0;
  std::string RecordedAt;

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = RecordPublishMetricsRequest;
    return std::tuple{json::field("views", &R::Views),       json::field("likes", &R::Likes),
                      json::field("comments", &R::Comments), json::field("saves", &R::Saves),
                      json::field("shares", &R::Shares),     json::field("leads", &R::Leads),
                      json::field("recorded_at", &R::RecordedAt)};
  }
};

}  // namespace orbilune::handler
