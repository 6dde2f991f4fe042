/*
 * Runs the shared press, hover and focus behaviour of the buttons and paints their common box.
 * Event handlers set flags and call refresh(), which asks the subclass for a target look and
 * starts easing from the look on screen. Each animation step stores the blend in shown_, and
 * applyShown() passes its geometry to the shadow effect and schedules a repaint. paintEvent()
 * draws only from shown_, then hands the scaled painter to the subclass for its content. Taps from
 * the mouse and from assistive technology meet in press().
 */
#include "app/widgets/zo_control.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/core/app_theme.h"
#include "app/widgets/accessible_control.h"
#include "app/widgets/box_shadow_effect.h"

namespace orbilune::app::widgets {

namespace {

// Blends each channel on its own, alpha included: 0.2 to 0.6 at t = 0.5 gives 0.4.
QColor mix(const QColor& a, const QColor& b, qreal t) {
  auto m = [t](float x, float y) { return static_cast<float>(x + (y - x) * t); };
  QColor c;
  c.setRgbF(m(a.redF(), b.redF()), m(a.greenF(), b.greenF()), m(a.blueF(), b.blueF()), m(a.alphaF(), b.alphaF()));
  return c;
}

}  // namespace

ZoLook lerpLook(const ZoLook& a, const ZoLook& b, qreal t) {
  // Returns the exact target at the end. Blended floats could differ slightly from it, and
  // refresh() compares looks for equality to tell whether the control has arrived.
  if (t >= 1) return b;
  return ZoLook{mix(a.background, b.background, t), mix(a.foreground, b.foreground, t), mix(a.border, b.border, t),
                a.borderWidth + (b.borderWidth - a.borderWidth) * t, core::lerpShadows(a.shadows, b.shadows, t),
                a.scale + (b.scale - a.scale) * t};
}

// Subclass constructors must call refresh() themselves, since lookFor() cannot be called from
// here. The widget owns the effect.
ZoControl::ZoControl(qreal radius, QWidget* parent)
    : QWidget(parent), radius_(radius), effect_(new BoxShadowEffect(this)) {
  setAttribute(Qt::WA_Hover);
  setGraphicsEffect(effect_);
  // The callbacks go through the virtual methods when invoked, so they report the label and state
  // of that moment.
  makeAccessible(this, ControlAccess{.role = QAccessible::Button,
                                     .press = [this] { press(); },
                                     .name = [this] { return accessibleLabel(); },
                                     .enabled = [this] { return acceptsTap(); }});
  animation_.setDuration(kAnimationMs);
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  animation_.setEasingCurve(QEasingCurve::Linear);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    shown_ = lerpLook(from_, target_, v.toReal());
    applyShown();
  });
}

void ZoControl::setOnPressed(std::function<void()> onPressed) {
  onPressed_ = std::move(onPressed);
  // Gaining or losing an action can change both the look and the cursor.
  refresh();
}

void ZoControl::refresh() {
  ZoLook next = lookFor();
  // Set before the early return, because whether taps are accepted can change while the look stays
  // the same.
  setCursor(acceptsTap() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // Nothing to do if the target is unchanged and is either being eased to or already shown. This
  // keeps repeated calls from restarting the animation.
  if (next == target_ && (animating() || shown_ == next)) return;
  target_ = std::move(next);
  if (!isVisible()) {
    // Nothing to ease while nobody sees it: take the look at once.
    animation_.stop();
    shown_ = target_;
    applyShown();
    return;
  }
  // Starts from what is on screen, not from the old target, so a reversal halfway does not jump: a
  // press released at scale 0.98 eases back from 0.98.
  from_ = shown_;
  // start() leaves a running animation as it is, so it has to be stopped first to begin again from
  // 0.
  animation_.stop();
  animation_.start();
}

void ZoControl::applyShown() {
  const QRectF box = boxRect();
  const QPointF c = box.center();
  // Scales about the centre. A 100 by 40 box at 1.05 becomes 105 by 42 with its corner at (-2.5,
  // -1). The last argument below is then 5, and 0 for a look that shrinks.
  const QRectF scaled((box.topLeft() - c) * shown_.scale + c, box.size() * shown_.scale);
  effect_->setShadows(shown_.shadows, scaled, radius_ * shown_.scale, std::max<qreal>(0, scaled.width() - box.width()));
  update();
}

void ZoControl::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  refresh();
  QWidget::enterEvent(event);
}

void ZoControl::leaveEvent(QEvent* event) {
  hovered_ = false;
  refresh();
  QWidget::leaveEvent(event);
}

void ZoControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // The press is tracked even when taps are not accepted; press() makes that decision on release.
  pressed_ = true;
  refresh();
  event->accept();
}

void ZoControl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
  pressed_ = false;
  // Let go outside the control: a cancelled press, no tap.
  const bool inside = rect().contains(event->position().toPoint());
  // The flag and target look are updated before the action runs, so code in the action finds the
  // control already released.
  refresh();
  event->accept();
  if (inside) press();
}

// Listeners of tapped() hear of the tap before the stored action runs; neither happens while taps
// are refused.
void ZoControl::press() {
  if (!acceptsTap()) return;
  emit tapped();
  if (onPressed_) onPressed_();
}

void ZoControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = boxRect();
  const QPointF c = box.center();
  p.translate(c);
  p.scale(shown_.scale, shown_.scale);
  p.translate(-c);
  QPainterPath path;
  // The stroke is centred on the path, so moving in by half its width keeps it inside the box: a
  // 1.5 border moves in by 0.75, and the radius shrinks to match.
  const qreal inset = shown_.borderWidth / 2;
  path.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius_ - inset, radius_ - inset);
  p.fillPath(path, shown_.background);
  if (shown_.borderWidth > 0 && shown_.border.alpha() > 0) {
    p.strokePath(path, QPen(shown_.border, shown_.borderWidth));
  }
  paintContent(p, box, shown_);
  if (keyboardFocus_ && hasFocus()) {
    // The keyboard focus: a ring just inside the box.
    QPainterPath ring;
    ring.addRoundedRect(box.adjusted(1, 1, -1, -1), radius_ - 1, radius_ - 1);
    p.strokePath(ring, QPen(core::AppColors::primaryBlue, 2));
  }
}

void ZoControl::focusInEvent(QFocusEvent* event) {
  // Only a focus that Tab moved here shows: the window's first control gets
  // the focus on activation too, and should look as it did.
  keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  update();
  QWidget::focusInEvent(event);
}

void ZoControl::focusOutEvent(QFocusEvent* event) {
  keyboardFocus_ = false;
  update();
  QWidget::focusOutEvent(event);
}

void ZoControl::resizeEvent(QResizeEvent* event) {
  // The shadow geometry depends on the box, so it is laid out again even though the look has not
  // changed.
  applyShown();
  QWidget::resizeEvent(event);
}

}  // namespace orbilune::app::widgets
