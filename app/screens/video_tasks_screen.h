#pragma once
// The video task pages: the list of the workspace's video production tasks
// ("/video-tasks") with their review metrics, and one task's stage review
// ("/video-tasks/:jobId"): the summary, what to review next, and a card per
// stage whose decision goes through the review dialog. Their dark look is
// their own; every text from the server shows as plain text.

#include <QFrame>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/core/json.h"
#include "app/core/providers.h"
#include "app/screens/video_task_logic.h"
#include "app/screens/video_tasks_controller.h"
#include "app/widgets/form_dialog.h"

class QLabel;
class QVBoxLayout;

namespace orbilune::app::widgets {
class DialogTextField;
class RefreshArea;
class ZoButton;
class ZoOutlineButton;
}  // namespace orbilune::app::widgets

namespace orbilune::app::screens {

using Go = std::function<void(const QString& location)>;

// A pill with one line of text in its colour.
QLabel* videoTag(const VideoTag& tag);

// One task: title, tags, progress; a tap opens its review page.
class VideoTaskCard : public QFrame {
  Q_OBJECT
 public:
  VideoTaskCard(const VideoTaskCardModel& model, Go go, QWidget* parent = nullptr);
  const VideoTaskCardModel& model() const { return model_; }
  void open();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  VideoTaskCardModel model_;
  Go go_;
};

class VideoTasksScreen : public QWidget {
  Q_OBJECT
 public:
  VideoTasksScreen(core::AppProviders& providers, Go go, QWidget* parent = nullptr);
  VideoTasksController& controller() { return controller_; }
  widgets::ZoButton* refreshButton() const { return refresh_; }
  widgets::RefreshArea* refreshArea() const { return area_; }
  // The metric chips' figures as shown, and the body's cards.
  VideoMetrics shownMetrics() const { return metrics_; }
  QList<VideoTaskCard*> cards() const;
  // The info card's title while one shows in place of the cards.
  QString infoTitle() const;

 private:
  void render();

  VideoTasksController controller_;
  Go go_;
  widgets::ZoButton* refresh_;
  widgets::RefreshArea* area_;
  QWidget* metricsBar_;
  QVBoxLayout* body_;
  VideoMetrics metrics_;
};

// Approves or returns one stage: the note (prefilled, or from a preset)
// and the decision; a return needs a note of at least 6 characters.
class StageReviewDialog : public widgets::FormDialog {
  Q_OBJECT
 public:
  StageReviewDialog(const core::Json& stage, bool approving, QWidget* parent = nullptr);
  widgets::DialogTextField* noteField() const { return note_; }
  void usePreset(int index);
  const std::optional<StageReviewDecision>& decision() const { return decision_; }

 private:
  void submitDecision();

  core::Json stage_;
  bool approving_;
  widgets::DialogTextField* note_;
  std::optional<StageReviewDecision> decision_;
};

class VideoTaskDetailScreen : public QWidget {
  Q_OBJECT
 public:
  VideoTaskDetailScreen(core::AppProviders& providers, Go go, QString jobId, QWidget* parent = nullptr);
  VideoTaskDetailController& controller() { return controller_; }
  const QString& jobId() const { return controller_.jobId(); }
  QString headerTitle() const;
  QString infoTitle() const;
  QString infoMessage() const;
  QString hintText() const;
  QStringList summaryTags() const;
  // The stage cards' titles, review tags and buttons, in order.
  QStringList stageTitles() const;
  QStringList stageReviewTags() const;
  QList<widgets::ZoButton*> approveButtons() const;
  QList<widgets::ZoButton*> returnButtons() const;
  // Opens the dialog for the stage at `row`; its result is sent on close.
  StageReviewDialog* openReview(int row, bool approving);

 private:
  void render();

  VideoTaskDetailController controller_;
  Go go_;
  QLabel* title_;
  QVBoxLayout* body_;
};

}  // namespace orbilune::app::screens
