#pragma once
// A publishing job: one piece of content on its way to one platform
// account, with a human review status and a publish status of its own, the
// manual publish package a person posts from, and the latest metric counts
// as a compact JSON text.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct PublishJob {
  std::string ID;
  std::string WorkspaceID;
  std::string BrandID;
  std::string PlanID;
  std::string AssetID;
  std::string AccountID;
  std::string Platform;
  std::string ContentType;  // "short_video" and "video" make it a video task
  std::string Title;
  std::string Caption;
  std::string MediaPath;
  std::string Tags;
  std::optional<DateTime> ScheduledAt;
  std::string ReviewStatus;   // "pending_review", "approved", "changes_requested"
  std::string PublishStatus;  // "draft", "ready", "needs_manual", "submitted", "published"
  std::string ManualPackage;
  std::string ExternalPublishID;
  std::string MetricsSnapshot;  // {"comments":..,"leads":..,"likes":..,"saves":..,"shares":..,"views":..}
  std::string CommentSyncStatus;
  std::string LastError;
  std::optional<DateTime> ApprovedAt;
  std::optional<DateTime> PublishedAt;
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "publish_jobs"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    using J = PublishJob;
    return std::tuple{orm::text("id", &J::ID).pk(),
                      orm::text("workspace_id", &J::WorkspaceID).notNull().indexed(),
                      orm::text("brand_id", &J::BrandID).notNull().indexed(),
                      orm::text("plan_id", &J::PlanID).indexed(),
                      orm::text("asset_id", &J::AssetID).indexed(),
                      orm::text("account_id", &J::AccountID).indexed(),
                      orm::text("platform", &J::Platform).notNull().indexed(),
                      orm::text("content_type", &J::ContentType).notNull().defaultText("post"),
                      orm::text("title", &J::Title).notNull(),
                      orm::text("caption", &J::Caption),
                      orm::text("media_path", &J::MediaPath),
                      orm::text("tags", &J::Tags),
                      orm::text("scheduled_at", &J::ScheduledAt).omitEmpty().indexed(),
                      orm::text("review_status", &J::ReviewStatus).notNull().defaultText("pending_review").indexed(),
                      orm::text("publish_status", &J::PublishStatus).notNull().defaultText("draft").indexed(),
                      orm::text("manual_package", &J::ManualPackage),
                      orm::text("external_publish_id", &J::ExternalPublishID).indexed(),
                      orm::text("metrics_snapshot", &J::MetricsSnapshot),
                      orm::text("comment_sync_status", &J::CommentSyncStatus).notNull().defaultText("not_synced"),
                      orm::text("last_error", &J::LastError),
                      orm::text("approved_at", &J::ApprovedAt).omitEmpty(),
                      orm::text("published_at", &J::PublishedAt).omitEmpty(),
                      orm::text("created_at", &J::CreatedAt).notNull(),
                      orm::text("updated_at", &J::UpdatedAt).notNull()};
  }
};

}  // namespace orbilune::model
