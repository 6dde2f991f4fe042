/*
 * Plain data carriers whose static fields() tables pair each JSON key with the member that holds
 * it. A detail embeds a complete summary, so the asset and the job appear twice in it: at the top
 * level and again under "summary". Nothing here ties the two copies together, so the code that
 * fills a detail has to set both.
 */
#pragma once
// The two views of a video task: one line of the task list and the whole
// task with its blueprint and stage entries.

#include <cstdint>
#include <string>
#include <tuple>

#include "internal/model/content_asset.h"
#include "internal/model/publish_job.h"
#include "internal/model/raw_json.h"
#include "pkg/platform/json/field.h"

namespace orbilune::service::workspace::delivery {

// Keys in sorted order.
struct VideoTaskSummary {
  // Counts start at zero, so a summary that is only partly filled still holds defined numbers.
  int64_t ApprovedCount = 0;
  orbilune::model::ContentAsset Asset;
  int64_t ChangesCount = 0;
  std::string ID;
  orbilune::model::PublishJob Job;
  std::string Platform;
  int64_t Progress = 0;
  std::string PublishStatus;
  std::string ReviewStatus;
  int64_t StageCount = 0;
  std::string Title;
  std::string Topic;
  orbilune::model::DateTime UpdatedAt;

  // A member has a JSON key only through its entry here. A new member needs one too, placed by key
  // to keep the sorted order.
  static constexpr auto fields() {
    namespace json = platform::json;
    using S = VideoTaskSummary;
    return std::tuple{json::field("approved_count", &S::ApprovedCount), json::field("asset", &S::Asset),
                      json::field("changes_count", &S::ChangesCount),   json::field("id", &S::ID),
                      json::field("job", &S::Job),                      json::field("platform", &S::Platform),
                      json::field("progress", &S::Progress),            json::field("publish_status", &S::PublishStatus),
                      json::field("review_status", &S::ReviewStatus),   json::field("stage_count", &S::StageCount),
                      json::field("title", &S::Title),                  json::field("topic", &S::Topic),
                      json::field("updated_at", &S::UpdatedAt)};
  }
};

struct VideoTaskDetail {
  orbilune::model::ContentAsset Asset;
  // Kept as RawJson, as Stages is, so this type fixes no shape for its content.
  orbilune::model::RawJson Blueprint;
  orbilune::model::PublishJob Job;
  orbilune::model::RawJson Stages;
  VideoTaskSummary Summary;

  static constexpr auto fields() {
    namespace json = platform::json;
    using D = VideoTaskDetail;
    return std::tuple{json::field("asset", &D::Asset), json::field("blueprint", &D::Blueprint),
                      json::field("job", &D::Job), json::field("stages", &D::Stages),
                      json::field("summary", &D::Summary)};
  }
};

}  // namespace orbilune::service::workspace::delivery
