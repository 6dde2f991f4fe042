#pragma once
// The task centre's reading of publish jobs (pure): the lane each job is in,
// the labels of its kind and stage, the share of finished jobs, the next
// jobs to move and how many lane columns a width holds.

#include <QString>

#include <cstdint>
#include <vector>

#include "app/core/json.h"

namespace orbilune::app::screens::ops {

// In lane order.
enum class QueueStage { planned, review, confirm, done };

// published: done; not approved: review; approved: confirm. A missing
// status reads "draft" / "pending_review".
QueueStage queueStage(const core::Json& job);
QString queueStageLabel(QueueStage stage);
// How far a task card's bar goes for a job of the stage.
double queueStageProgress(QueueStage stage);

// "图文", "视频", the value's own text, or "内容" when absent.
QString contentLabel(const core::Json& value);

// The text of job[key], or fallback when absent or null.
QString jobText(const core::Json& job, const char* key, const QString& fallback = {});

// The share of done jobs; 0 without jobs.
double queueProgress(const std::vector<core::Json>& jobs);
// The share as a whole percentage, halves away from zero.
int64_t progressPercent(double progress);

// The jobs not done, earliest scheduled first (no or an unreadable time
// counts as the epoch; equal times keep the list's order), the first 3.
std::vector<core::Json> nextJobs(const std::vector<core::Json>& jobs);

// Lanes per row: ⌊(width + 10) / 206⌋ held between 1 and 4.
int laneColumns(int width);

// The jobs of each lane, in list order.
struct Lanes {
  std::vector<core::Json> planned, review, confirm, done;
  const std::vector<core::Json>& of(QueueStage stage) const;
};
Lanes laneJobs(const std::vector<core::Json>& jobs);

}  // namespace orbilune::app::screens::ops
