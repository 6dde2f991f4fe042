/*
 * Moves the list and detail pages through loading, success and failure by copying the current
 * state, changing the copy and handing it to setState. Service answers arrive in callbacks, which
 * take a fresh copy so that changes made in between are kept. Reviews on the detail page run under
 * a separate busy flag and report by snack, leaving the page's error fields alone.
 */
#include "app/screens/video_tasks_controller.h"

#include "app/core/guard.h"
#include "app/screens/video_task_logic.h"
#include "app/services/http_failure_message.h"

namespace orbilune::app::screens {

using core::Json;

VideoTasksController::VideoTasksController(services::SaaSService& saas, QObject* parent)
    : core::StateNotifier<VideoTasksState>(VideoTasksState{}, parent), saas_(saas) {}

void VideoTasksController::load() {
  // The number taken here is compared when the answer comes: if call 1 is still out when call 2
  // starts, loads_ is 2 and answer 1 is dropped, leaving loading true for call 2 to end.
  const int call = ++loads_;
  VideoTasksState next = state();
  next.loading = true;
  next.failed = false;
  next.error.clear();
  setState(std::move(next));
  saas_.listVideoTasks().then(core::Guard(this), [this, call](const services::SaaSCall<services::JsonList>::Outcome& got) {
    // A pull during a load: the older answer must not replace the newer.
    if (call != loads_) return;
    VideoTasksState next = state();
    next.loading = false;
    next.settled = true;
    if (got) {
      next.tasks = *got;
    } else {
      next.failed = true;
      next.error = services::httpFailureMessage(got.error());
    }
    setState(std::move(next));
  });
}

VideoTaskDetailController::VideoTaskDetailController(services::SaaSService& saas, QString jobId, QObject* parent)
    : core::StateNotifier<VideoTaskDetailState>(VideoTaskDetailState{}, parent), saas_(saas), jobId_(std::move(jobId)) {}

void VideoTaskDetailController::load() {
  VideoTaskDetailState next = state();
  next.loading = true;
  next.failed = false;
  next.error.clear();
  setState(std::move(next));
  saas_.getVideoTask(jobId_).then(core::Guard(this), [this](const services::SaaSCall<Json>::Outcome& got) {
    VideoTaskDetailState next = state();
    next.loading = false;
    next.settled = true;
    if (got) {
      // An answer that is no object clears the detail yet counts as success, so readers must cope
      // with an empty detail even when settled and not failed.
      next.detail = got->is_object() ? std::optional<Json>(*got) : std::nullopt;
    } else {
      next.failed = true;
      next.error = services::httpFailureMessage(got.error());
    }
    setState(std::move(next));
  });
}

void VideoTaskDetailController::review(const Json& stage, const StageReviewDecision& decision) {
  if (state().busy) return;
  const QString key = VideoTaskLogic::textOf(stage, "stage");
  if (key.isEmpty()) return emit snack(QStringLiteral("缺少阶段标识，暂时无法提交审核。"), true);
  VideoTaskDetailState next = state();
  next.busy = true;
  setState(std::move(next));
  // Copied because decision is a reference that may be gone when the answer arrives.
  const QString status = decision.status;
  saas_.reviewVideoTaskStage(jobId_, key, status, decision.note)
      .then(core::Guard(this), [this, status](const services::SaaSCall<Json>::Outcome& got) {
        VideoTaskDetailState next = state();
        next.busy = false;
        if (got) next.detail = got->is_object() ? std::optional<Json>(*got) : std::nullopt;
        // The state goes out before the snack, so whoever handles the snack already finds busy
        // lowered.
        setState(std::move(next));
        if (!got) return emit snack(services::httpFailureMessage(got.error()), true);
        emit snack(VideoTaskLogic::reviewSnackText(status), false);
      });
}

}  // namespace orbilune::app::screens
