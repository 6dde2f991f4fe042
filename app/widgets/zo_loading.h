#pragma once
// The loading spinner: a faint ring with a 1.5 rad arc running clockwise
// round it once every 1200 ms while shown.

#include <QVariantAnimation>
#include <QWidget>

namespace orbilune::app::widgets {

class ZoLoading : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTurnMs = 1200;
  static constexpr qreal kArcRadians = 1.5;

  explicit ZoLoading(qreal size = 40, QWidget* parent = nullptr);

  qreal side() const { return side_; }
  qreal trackRadius() const { return side_ / 2 - 3; }
  // The progress through the current turn, 0 to 1.
  qreal progress() const { return progress_; }
  void setProgress(qreal progress);
  QVariantAnimation& animation() { return animation_; }

  // Qt's arc angles for a progress, in 1/16 degree (counter-clockwise
  // positive, so the clockwise start and sweep are negative).
  struct Arc {
    int start;
    int span;
  };
  static Arc arcFor(qreal progress);
  // One frame for a square of side `side`.
  static void paintFrame(QPainter& painter, qreal side, qreal progress);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  qreal side_;
  qreal progress_ = 0;
  QVariantAnimation animation_;
};

}  // namespace orbilune::app::widgets
