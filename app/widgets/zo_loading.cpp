/*
 * Animates a progress value from 0 to 1 in an endless loop and paints an arc at the matching angle
 * over a faint ring. Each animation step goes through setProgress(), which schedules the repaint.
 * The animation runs between show and hide events, and the static drawing code needs no widget,
 * only a painter, a side and a progress.
 */
#include "app/widgets/zo_loading.h"

#include <QPainter>

#include <cmath>
#include <numbers>

#include "app/core/app_theme.h"

namespace orbilune::app::widgets {

ZoLoading::ZoLoading(qreal size, QWidget* parent) : QWidget(parent), side_(size) {
  setFixedSize(sizeHint());
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  animation_.setDuration(kTurnMs);
  animation_.setLoopCount(-1);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setProgress(v.toReal()); });
}

void ZoLoading::setProgress(qreal progress) {
  // An unchanged value costs no repaint.
  if (progress == progress_) return;
  progress_ = progress;
  update();
}

QSize ZoLoading::sizeHint() const {
  const int s = static_cast<int>(std::ceil(side_));
  return QSize(s, s);
}

// At progress 0.25 the start is -0.25 * 6.28 * 916.73, rounded to -1439, just short of -90
// degrees. The span is -1375 at any progress.
ZoLoading::Arc ZoLoading::arcFor(qreal progress) {
  constexpr qreal toSixteenths = 180.0 / std::numbers::pi * 16;
  // 6.28 rather than 2 pi: the turn ends a hair short, as designed.
  return Arc{static_cast<int>(std::lround(-progress * 6.28 * toSixteenths)),
             static_cast<int>(std::lround(-kArcRadians * toSixteenths))};
}

void ZoLoading::paintFrame(QPainter& p, qreal side, qreal progress) {
  // Leaves room for the 3 px pen: with side 40 the radius is 17 and the stroke reaches 18.5 of the
  // 20 available.
  const qreal r = side / 2 - 3;
  const QPointF c(side / 2, side / 2);
  const QRectF circle(c.x() - r, c.y() - r, 2 * r, 2 * r);
  QColor track = core::AppColors::primaryBlue;
  track.setAlphaF(0.2f);
  // The caller's pen, brush and render hints are restored at the end.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(track, 3));
  p.drawEllipse(circle);
  const Arc arc = arcFor(progress);
  p.setPen(QPen(core::AppColors::primaryBlue, 3, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(circle, arc.start, arc.span);
  p.restore();
}

void ZoLoading::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintFrame(p, side_, progress_);
}

void ZoLoading::showEvent(QShowEvent* event) {
  // Starting after a stop begins again at 0, so a ring shown anew does not resume its old angle.
  if (animation_.state() != QAbstractAnimation::Running) animation_.start();
  QWidget::showEvent(event);
}

void ZoLoading::hideEvent(QHideEvent* event) {
  animation_.stop();
  QWidget::hideEvent(event);
}

}  // namespace orbilune::app::widgets
