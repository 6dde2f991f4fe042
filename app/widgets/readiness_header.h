#pragma once
// The readiness card above a workbench page's list: a badge with the
// count of what is ready, the stage in bold beside it, and the sentence of
// what delivery needs followed by the next action. Plain text throughout.

#include <QColor>
#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;

namespace orbilune::app::widgets {

class Badge;

class ReadinessHeader : public QFrame {
  Q_OBJECT
 public:
  explicit ReadinessHeader(QWidget* parent = nullptr);

  void set(const QString& badge, const QColor& color, const QString& stage, const QString& detail);

  Badge* badge() const { return badge_; }
  QLabel* stageLabel() const { return stage_; }
  QLabel* detailLabel() const { return detail_; }

 private:
  QHBoxLayout* row_;
  Badge* badge_ = nullptr;
  QLabel* stage_;
  QLabel* detail_;
};

}  // namespace orbilune::app::widgets
