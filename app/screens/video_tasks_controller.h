#pragma once
// The video task pages' flows. The list loads the workspace's tasks (a
// pull may start a load while one runs: only the newest may set the list
// or the error, and a failure keeps the last good list). The detail loads
// one task at open and sends one stage review at a time; the server's
// answer to a review replaces the detail.

#include <QString>

#include <optional>
#include <vector>

#include "app/core/json.h"
#include "app/core/state_notifier.h"
#include "app/services/saas_service.h"

namespace orbilune::app::screens {

struct VideoTasksState {
  std::vector<core::Json> tasks;
  bool loading = true;
  // The newest load's failure.
  bool failed = false;
  QString error;
  bool settled = false;
  bool operator==(const VideoTasksState&) const = default;
};

class VideoTasksController : public core::StateNotifier<VideoTasksState> {
  Q_OBJECT
 public:
  explicit VideoTasksController(services::SaaSService& saas, QObject* parent = nullptr);
  void load();

 private:
  services::SaaSService& saas_;
  int loads_ = 0;
};

struct StageReviewDecision {
  QString status;  // "approved" or "changes_requested"
  QString note;    // trimmed
};

struct VideoTaskDetailState {
  std::optional<core::Json> detail;
  bool loading = true;
  bool busy = false;
  bool failed = false;
  QString error;
  bool settled = false;
  bool operator==(const VideoTaskDetailState&) const = default;
};

class VideoTaskDetailController : public core::StateNotifier<VideoTaskDetailState> {
  Q_OBJECT
 public:
  VideoTaskDetailController(services::SaaSService& saas, QString jobId, QObject* parent = nullptr);
  const QString& jobId() const { return jobId_; }
  void load();
  // Sends the decision for the stage; nothing while one is being sent, and
  // a stage without a key is refused with a snack.
  void review(const core::Json& stage, const StageReviewDecision& decision);

 signals:
  void snack(const QString& text, bool failed);

 private:
  services::SaaSService& saas_;
  QString jobId_;
};

}  // namespace orbilune::app::screens
