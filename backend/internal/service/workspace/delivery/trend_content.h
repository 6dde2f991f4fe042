#pragma once
// Turning one of a workspace's trends into production work: a content plan
// only, or a plan with a model-written draft (a fixed template when the
// model gives nothing) and a publish job waiting for review. Both mark the
// trend as used. Records are stored one after another and nothing is undone
// on a later failure; the trend's status save and the usage event never
// fail the request.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/brand.h"
#include "internal/model/content_asset.h"
#include "internal/model/content_plan.h"
#include "internal/model/publish_job.h"
#include "internal/model/raw_json.h"
#include "internal/model/trend_item.h"
#include "internal/repository/delivery_repository.h"
#include "internal/repository/trend_item_repository.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/json/field.h"

namespace orbilune::service::workspace::model {
class UsageRecorder;
class WorkspaceLLM;
}  // namespace orbilune::service::workspace::model

namespace orbilune::service::workspace::delivery {

class PublishJobService;

// Create-plan without a brand id (only the empty text is refused).
const platform::Error& ErrTrendBrandIDRequired();
// An unknown trend is ErrTrendNotFound (trend_service.h); a refused
// scheduled_at is ErrScheduledAtNotRFC3339 (publish_jobs.h).

// A draft: exactly the keys title, cover_text, outline, body and tags.
using SocialDraft = std::map<std::string, std::string>;

// "article" for "post" and "article", "short video" for "video" and
// "short_video" (exact case), any other type itself.
std::string contentTypeLabel(std::string_view contentType);
// "#keyword #category #label", each without spaces; an empty one left out.
std::string socialTags(std::string_view contentType, const orbilune::model::TrendItem& trend);
// The template draft: the article form for "article" and "post", the
// short-video script for any other type.
SocialDraft fallbackSocialDraft(std::string_view contentType, const orbilune::model::TrendItem& trend,
                                const orbilune::model::Brand& brand);
// The prompt the model is asked to write a draft from.
std::string socialDraftPrompt(std::string_view contentType, std::string_view direction,
                              const orbilune::model::TrendItem& trend, const orbilune::model::Brand& brand);
// The draft taken from a model's (trimmed, not blank) reply.
SocialDraft draftFromReply(const std::string& reply, std::string_view contentType,
                           const orbilune::model::TrendItem& trend);

// A plan from a trend; the field table is the route's body (null reads as
// absent).
struct TrendPlanRequest {
  std::string brandID;
  std::string contentType;
  std::string goal;
  std::optional<std::string> scheduledAt;

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = TrendPlanRequest;
    return std::tuple{json::field("brand_id", &R::brandID), json::field("content_type", &R::contentType),
                      json::field("goal", &R::goal), json::field("scheduled_at", &R::scheduledAt)};
  }
};

// A plan, an asset and a publish job from a trend; the field table is the
// route's body (null reads as absent).
struct TrendContentRequest {
  std::string brandID;
  std::string accountID;
  std::string contentType;
  std::string platform;
  std::string direction;
  std::optional<std::string> scheduledAt;

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = TrendContentRequest;
    return std::tuple{json::field("brand_id", &R::brandID),         json::field("account_id", &R::accountID),
                      json::field("content_type", &R::contentType), json::field("platform", &R::platform),
                      json::field("direction", &R::direction),      json::field("scheduled_at", &R::scheduledAt)};
  }
};

// Keys in sorted order, as the documents of these routes always were.
struct TrendPlanResult {
  orbilune::model::ContentPlan Plan;
  orbilune::model::TrendItem Trend;

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("plan", &TrendPlanResult::Plan), json::field("trend", &TrendPlanResult::Trend)};
  }
};

struct TrendContentResult {
  orbilune::model::ContentAsset Asset;
  orbilune::model::PublishJob Job;
  orbilune::model::ContentPlan Plan;
  orbilune::model::TrendItem Trend;
  bool UsedAI = false;
  orbilune::model::RawJson VideoSkillPlan;  // only for a video content type

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = TrendContentResult;
    return std::tuple{json::field("asset", &R::Asset),    json::field("job", &R::Job),
                      json::field("plan", &R::Plan),      json::field("trend", &R::Trend),
                      json::field("used_ai", &R::UsedAI), json::field("video_skill_plan", &R::VideoSkillPlan).omitEmpty()};
  }
};

class TrendContentService {
 public:
  struct Options {
    std::shared_ptr<repository::DeliveryRepository> rows;
    std::shared_ptr<repository::TrendItemRepository> trends;
    std::shared_ptr<const platform::WallClock> clock;
    std::shared_ptr<const workspace::model::WorkspaceLLM> llm;
    std::shared_ptr<const workspace::model::UsageRecorder> usage;
    std::shared_ptr<const PublishJobService> jobs;
  };
  explicit TrendContentService(Options o);

  // A plan of status "idea" from the trend, which becomes "planned"; one
  // "content_plan" usage event.
  platform::Result<TrendPlanResult> createPlan(const platform::Context& ctx, const std::string& workspaceID,
                                               const std::string& trendID, TrendPlanRequest req) const;
  // A plan, an asset with the draft and a publish job pending review; the
  // trend becomes "content_ready". A brand id the workspace lacks is 404
  // "record not found".
  platform::Result<TrendContentResult> generateContent(const platform::Context& ctx, const std::string& workspaceID,
                                                       const std::string& trendID, TrendContentRequest req) const;

  // The brand of that id (trimmed not empty: looked up as given, a miss
  // being the storage layer's not-found error), else the workspace's oldest,
  // else a new default brand.
  platform::Result<orbilune::model::Brand> ensureSocialBrand(const platform::Context& ctx,
                                                             const std::string& workspaceID, const std::string& brandID,
                                                             const orbilune::model::DateTime& now) const;
  // The model's draft and true, or the template and false when the model
  // fails or answers blank.
  std::pair<SocialDraft, bool> generateSocialDraft(const platform::Context& ctx, const std::string& workspaceID,
                                                   std::string_view contentType, std::string_view direction,
                                                   const orbilune::model::TrendItem& trend,
                                                   const orbilune::model::Brand& brand) const;

 private:
  platform::Result<orbilune::model::TrendItem> loadTrend(const platform::Context& ctx, const std::string& workspaceID,
                                                         const std::string& trendID) const;
  void markTrend(const platform::Context& ctx, orbilune::model::TrendItem& trend, const char* status,
                 const orbilune::model::DateTime& now) const;

  Options o_;
};

}  // namespace orbilune::service::workspace::delivery
