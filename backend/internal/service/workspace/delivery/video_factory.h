#pragma once
// The video factory and the video tasks it leaves behind. The factory turns
// a topic (usually a trend's) into a draft plan, an asset whose body is a
// production blueprint, and a short-video publish job carrying the
// blueprint in its manual package; no video is made here. A video task is a
// publish job of content type "short_video" or "video" read together with
// its asset; each of the blueprint's stages is reviewed on its own and the
// reviews roll up into the job's review and publish status.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "internal/model/brand.h"
#include "internal/model/content_asset.h"
#include "internal/model/content_plan.h"
#include "internal/model/publish_job.h"
#include "internal/model/raw_json.h"
#include "internal/model/trend_item.h"
#include "internal/repository/delivery_repository.h"
#include "internal/repository/trend_item_repository.h"
#include "internal/service/workspace/delivery/video_task.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/json/field.h"

namespace orbilune::service::workspace::delivery {

class PublishJobService;

// Factory: neither a topic nor a trend with a title or keyword.
const platform::Error& ErrVideoTopicRequired();
// Detail, review: no video job of that id in the workspace, or its asset
// is missing (for a review also when it names none).
const platform::Error& ErrVideoTaskNotFound();
// Review: the blueprint has no workflow elements.
const platform::Error& ErrVideoTaskNoWorkflow();
// Review: no stage item of that key.
const platform::Error& ErrVideoTaskStageNotFound();

// What the factory makes a video from; the field table is the route's body.
struct VideoFactoryRequest {
  std::string brandID, accountID;
  std::string topic, platform, aspectRatio;
  int64_t durationSeconds = 0;
  std::string language, voice, script, materialMode, generationMode;
  int64_t batchCount = 0;
  std::optional<std::string> scheduledAt;  // null reads as absent

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = VideoFactoryRequest;
    return std::tuple{json::field("brand_id", &R::brandID),
                      json::field("account_id", &R::accountID),
                      json::field("topic", &R::topic),
                      json::field("platform", &R::platform),
                      json::field("aspect_ratio", &R::aspectRatio),
                      json::field("duration_seconds", &R::durationSeconds),
                      json::field("language", &R::language),
                      json::field("voice", &R::voice),
                      json::field("script", &R::script),
                      json::field("material_mode", &R::materialMode),
                      json::field("generation_mode", &R::generationMode),
                      json::field("batch_count", &R::batchCount),
                      json::field("scheduled_at", &R::scheduledAt)};
  }
};

// Keys in sorted order.
struct VideoFactoryResult {
  orbilune::model::ContentAsset Asset;
  std::string CurrentArtifact = "script_storyboard_publish_package";
  orbilune::model::PublishJob Job;
  std::string MoneyPrinterRef = "topic -> script -> material -> voice -> subtitle -> compose -> review";
  orbilune::model::ContentPlan Plan;
  std::string PublicPublishGate = "user_approval_required";
  bool RequiresAdapter = true;
  std::optional<orbilune::model::TrendItem> Trend;
  orbilune::model::RawJson VideoFactory;
  orbilune::model::RawJson VideoSkillPlan;

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = VideoFactoryResult;
    return std::tuple{json::field("asset", &R::Asset),
                      json::field("current_artifact", &R::CurrentArtifact),
                      json::field("job", &R::Job),
                      json::field("money_printer_ref", &R::MoneyPrinterRef),
                      json::field("plan", &R::Plan),
                      json::field("public_publish_gate", &R::PublicPublishGate),
                      json::field("requires_adapter", &R::RequiresAdapter),
                      json::field("trend", &R::Trend),
                      json::field("video_factory", &R::VideoFactory),
                      json::field("video_skill_plan", &R::VideoSkillPlan)};
  }
};

class VideoFactoryService {
 public:
  VideoFactoryService(std::shared_ptr<repository::DeliveryRepository> rows,
                      std::shared_ptr<repository::TrendItemRepository> trends,
                      std::shared_ptr<const platform::WallClock> clock, std::shared_ptr<const PublishJobService> jobs);

  // The workspace's trend of that id, or ErrTrendNotFound.
  platform::Result<orbilune::model::TrendItem> findTrend(const platform::Context& ctx, const std::string& workspaceID,
                                                         const std::string& trendID) const;
  orbilune::model::DateTime now() const;

  // Plan, asset and job stored one after another; a later failure leaves the
  // earlier records. The trend (when given) becomes "video_factory_ready";
  // that save never fails the call.
  platform::Result<VideoFactoryResult> createArtifacts(const platform::Context& ctx, const std::string& workspaceID,
                                                       std::optional<orbilune::model::TrendItem> trend,
                                                       VideoFactoryRequest req, const orbilune::model::Brand& brand,
                                                       const orbilune::model::DateTime& now) const;

  // The workspace's video jobs, newest first; a missing asset gives an
  // empty one.
  platform::Result<std::vector<VideoTaskSummary>> list(const platform::Context& ctx,
                                                       const std::string& workspaceID) const;
  platform::Result<VideoTaskDetail> detail(const platform::Context& ctx, const std::string& workspaceID,
                                           const std::string& jobID) const;
  // stage trimmed and not empty, status "approved" or "changes_requested",
  // note trimmed. Asset and job are read, changed and saved in one
  // immediate transaction, so overlapping reviews follow each other and a
  // failed job save leaves the asset as it was.
  platform::Result<VideoTaskDetail> reviewStage(const platform::Context& ctx, const std::string& workspaceID,
                                                const std::string& jobID, const std::string& stage,
                                                const std::string& status, const std::string& note) const;

 private:
  std::shared_ptr<repository::DeliveryRepository> rows_;
  std::shared_ptr<repository::TrendItemRepository> trends_;
  std::shared_ptr<const platform::WallClock> clock_;
  std::shared_ptr<const PublishJobService> jobs_;
};

}  // namespace orbilune::service::workspace::delivery
