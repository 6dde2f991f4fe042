#pragma once
// The page of "/social-ops" (any view but trends and data): a fixed showcase
// of a task command desk in three columns: the run's health and agents on
// the left, the task, its queue and its artefacts in the middle, the chat
// with the agents on the right. It reads nothing, stores nothing and calls
// no service; its composer keeps nothing and its button does nothing.

#include <QString>
#include <QWidget>

#include "app/screens/command_centre_controls.h"

class QPlainTextEdit;
class QScrollArea;

namespace orbilune::app::screens {

class TaskCommandCenterScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMargin = cc::kPageMargin;
  static constexpr int kGap = cc::kPageGap;
  static constexpr int kLeftWidth = 292;
  static constexpr int kRightWidth = 364;
  // Below this the page scrolls sideways rather than squeeze the middle.
  static constexpr int kMinMiddleWidth = 560;
  static constexpr int kMinHeight = 600;

  explicit TaskCommandCenterScreen(QWidget* parent = nullptr);

  // The router's location (only the query may differ between showings).
  QString location() const { return location_; }
  void setLocation(const QString& location) { location_ = location; }

  QPlainTextEdit* composer() const { return composer_; }

 private:
  QString location_;
  QPlainTextEdit* composer_ = nullptr;
};

}  // namespace orbilune::app::screens
