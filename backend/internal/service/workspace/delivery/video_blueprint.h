#pragma once
// The video production blueprint and the stage views read from it: pure
// functions over nlohmann JSON, so include this only from .cpp files.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/model/brand.h"
#include "internal/model/content_asset.h"
#include "internal/model/publish_job.h"
#include "internal/model/trend_item.h"
#include "internal/service/workspace/delivery/video_task.h"

namespace orbilune::service::workspace::delivery {

// What the blueprint is built from, after trimming and defaults.
struct VideoBlueprintInput {
  std::string topic, platform, aspectRatio;
  int64_t durationSeconds = 45;  // already clamped to 1..180
  int64_t batchCount = 1;        // already clamped to 1..5
  std::string language, voice, script, materialMode, generationMode;
};

// Shots of the fixed table covering the duration, never more than 45 s.
nlohmann::json buildVideoFactoryShots(std::string_view topic, std::string_view platform, int64_t duration);
// One subtitle per non-blank script line, indexed by its line number.
nlohmann::json buildVideoFactorySubtitles(std::string_view script);
// "#topic #platform #shortvideo" and the trend's category, spaces taken out
// of topic and category.
std::string videoFactoryTags(std::string_view topic, std::string_view platform,
                             const orbilune::model::TrendItem* trend);
// The whole blueprint; generatedAt is RFC 3339 in UTC.
nlohmann::json buildVideoFactoryBlueprint(const orbilune::model::TrendItem* trend, const VideoBlueprintInput& in,
                                          const orbilune::model::Brand& brand, const std::string& generatedAt);
// The blueprint as stored: indented, sorted keys, Go's escaping.
std::string blueprintJsonText(const nlohmann::json& blueprint);
// The package with the blueprint block after it.
std::string videoManualPackage(const std::string& package, const nlohmann::json& blueprint);
// A stored body read back; anything but a JSON object gives {}.
nlohmann::json decodeVideoFactoryBlueprint(std::string_view body);

// A JSON value as text: strings as they are, null or missing as "", other
// values in their JSON form.
std::string jsonValueText(const nlohmann::json* v);
// The stage entries of the blueprint's workflow.
nlohmann::json videoTaskStages(const nlohmann::json& blueprint);
VideoTaskSummary videoTaskSummary(const nlohmann::json& blueprint, const orbilune::model::PublishJob& job,
                                  const orbilune::model::ContentAsset& asset);
// "Label=review_status" per stage, joined by "; ".
std::string videoTaskReviewSummary(const nlohmann::json& stages);

struct StageRollup {
  std::string reviewStatus, publishStatus;
  bool approvedAll = false;
};
// The job's statuses from its stage entries alone.
StageRollup rollUpVideoStages(const nlohmann::json& stages);

}  // namespace orbilune::service::workspace::delivery
