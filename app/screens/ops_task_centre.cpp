/*
 * Works out the stage of each publish job from its status texts and derives the task centre's
 * figures and lists from that. queueStage is the one place where the stage is decided: the
 * finished share, the next jobs and the lanes all call it, so a change there moves all three
 * together. The functions keep no state and hand back copies of the jobs.
 */
#include "app/screens/ops_task_centre.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

#include "app/models/json_read.h"

namespace orbilune::app::screens::ops {

using core::Json;

QString jobText(const Json& job, const char* key, const QString& fallback) {
  return models::readText(job, key, fallback);
}

QueueStage queueStage(const Json& job) {
  // Tested before the review status, so a published job is done even if its review was never
  // approved.
  if (jobText(job, "publish_status", QStringLiteral("draft")) == QLatin1String("published")) return QueueStage::done;
  if (jobText(job, "review_status", QStringLiteral("pending_review")) != QLatin1String("approved")) {
    return QueueStage::review;
  }
  return QueueStage::confirm;
}

QString queueStageLabel(QueueStage stage) {
  // There is no default case; done and any value outside the enum reach the return after the
  // switch.
  switch (stage) {
    case QueueStage::planned: return QStringLiteral("计划中");
    case QueueStage::review: return QStringLiteral("待审核");
    case QueueStage::confirm: return QStringLiteral("待确认");
    case QueueStage::done: break;
  }
  return QStringLiteral("已完成");
}

double queueStageProgress(QueueStage stage) {
  switch (stage) {
    case QueueStage::planned: return 0.22;
    case QueueStage::review: return 0.52;
    case QueueStage::confirm: return 0.8;
    case QueueStage::done: break;
  }
  return 1.0;
}

QString contentLabel(const Json& value) {
  if (value.is_null()) return QStringLiteral("内容");
  const QString text = models::textForm(value);
  if (text == QLatin1String("article") || text == QLatin1String("post")) return QStringLiteral("图文");
  if (text == QLatin1String("short_video") || text == QLatin1String("video")) return QStringLiteral("视频");
  return text;
}

double queueProgress(const std::vector<Json>& jobs) {
  // Avoids dividing 0 by 0 for an empty list.
  if (jobs.empty()) return 0;
  const auto done = std::count_if(jobs.begin(), jobs.end(), [](const Json& j) { return queueStage(j) == QueueStage::done; });
  return double(done) / double(jobs.size());
}

// One job of eight done is 0.125, which becomes 12.5 and rounds to 13.
int64_t progressPercent(double progress) { return std::lround(progress * 100); }

std::vector<Json> nextJobs(const std::vector<Json>& jobs) {
  // Pointers into jobs are sorted, so only the few jobs returned are copied.
  std::vector<std::pair<qint64, const Json*>> open;
  for (const Json& job : jobs) {
    if (queueStage(job) == QueueStage::done) continue;
    const std::optional<QDateTime> at = models::readDate(job, "scheduled_at");
    // A job without a readable time gets 0 and so comes ahead of any job scheduled after 1970.
    open.emplace_back(at ? at->toMSecsSinceEpoch() : 0, &job);
  }
  // Compares the times alone; the stable sort then leaves equal times in list order.
  std::stable_sort(open.begin(), open.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Json> out;
  for (size_t i = 0; i < open.size() && i < 3; ++i) out.push_back(*open[i].second);
  return out;
}

// Width 401 gives 1 column, 402 gives 2, and from 814 on it stays at 4. The lower bound keeps a
// very narrow width from giving 0 columns.
int laneColumns(int width) { return std::clamp((width + 10) / 206, 1, 4); }

// The reference belongs to this Lanes object and must not outlive it, which matters when called on
// the temporary laneJobs returns.
const std::vector<Json>& Lanes::of(QueueStage stage) const {
  switch (stage) {
    case QueueStage::planned: return planned;
    case QueueStage::review: return review;
    case QueueStage::confirm: return confirm;
    case QueueStage::done: break;
  }
  return done;
}

Lanes laneJobs(const std::vector<Json>& jobs) {
  Lanes lanes;
  for (const Json& job : jobs) {
    switch (queueStage(job)) {
      case QueueStage::planned: lanes.planned.push_back(job); break;
      case QueueStage::review: lanes.review.push_back(job); break;
      case QueueStage::confirm: lanes.confirm.push_back(job); break;
      case QueueStage::done: lanes.done.push_back(job); break;
    }
  }
  return lanes;
}

}  // namespace orbilune::app::screens::ops
