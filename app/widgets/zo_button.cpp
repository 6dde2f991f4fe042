/*
 * Turns a handful of fields (label, icon, size, variant, loading) into the size, colours and
 * content of a push button. Setters store a field and then request whatever it affects: a new
 * layout, a repaint, or an eased look through refresh(). lookFor() maps the state to a target
 * look, the base class eases towards it, and paintContent() draws with the look it is handed at
 * that moment. sizeHint() and content() both build on contentWidth(), so the requested size and
 * the painted positions agree. The spinner has its own endless animation, which runs only while
 * the button is both loading and visible.
 */
#include "app/widgets/zo_button.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "app/core/app_theme.h"
#include "app/widgets/icons.h"

namespace orbilune::app::widgets {

using core::AppColors;
using core::DesignSpec;

// Values are in the order height, padding, font size, icon size, gap. The return after the switch
// serves a value outside the enum and equals medium.
ZoButtonMetrics zoButtonMetrics(ZoButtonSize size) {
  switch (size) {
    case ZoButtonSize::small: return {32, 12, 12, 14, 6};
    case ZoButtonSize::medium: return {40, 16, 14, 16, 7};
    case ZoButtonSize::large: return {48, 24, 16, 20, 8};
  }
  return {40, 16, 14, 16, 7};
}

namespace {

// Colours for idle, pressed and disabled, plus the glow for hover. Hover has no colours of its
// own: it keeps the idle pair and adds the glow.
struct Scheme {
  QColor idleBg, idleFg;
  core::BoxShadows hoverGlow;
  QColor pressedBg, pressedFg;
  QColor disabledBg, disabledFg;
};

// The initialisers are positional, so they must follow the field order of Scheme. The ghost scheme
// has an empty glow, so hovering leaves its look unchanged.
Scheme schemeOf(ZoButtonVariant v) {
  const QColor clear(0, 0, 0, 0);
  switch (v) {
    case ZoButtonVariant::primary:
      return {AppColors::primaryBlue, AppColors::white, DesignSpec::glowPrimary(0.4), AppColors::pressedBlue,
              AppColors::white, AppColors::strongBorder, AppColors::mutedText};
    case ZoButtonVariant::secondary:
      return {AppColors::raisedSurface, AppColors::primaryText, DesignSpec::glowPrimary(0.2), AppColors::strongBorder,
              AppColors::primaryText, AppColors::surface, AppColors::mutedText};
    case ZoButtonVariant::ghost:
      return {clear, AppColors::secondaryText, {}, AppColors::border, AppColors::primaryText, clear,
              AppColors::mutedText};
    case ZoButtonVariant::danger:
      return {AppColors::errorRed, AppColors::white, DesignSpec::glowError(), AppColors::pressedRed, AppColors::white,
              AppColors::strongBorder, AppColors::mutedText};
    case ZoButtonVariant::accent:
      return {AppColors::accentViolet, AppColors::white, DesignSpec::glowAccent(0.4), AppColors::pressedViolet,
              AppColors::white, AppColors::strongBorder, AppColors::mutedText};
    case ZoButtonVariant::link:
      return {clear, AppColors::primaryBlue, DesignSpec::glowPrimary(0.2), AppColors::border, AppColors::primaryBlue,
              clear, AppColors::mutedText};
  }
  // Reached only by a value outside the enum; the recursion ends at once because primary has its
  // own case.
  return schemeOf(ZoButtonVariant::primary);
}

}  // namespace

ZoButton::ZoButton(const QString& label, ZoButtonVariant variant, ZoButtonSize size, QWidget* parent)
    : ZoControl(12, parent), label_(label), variant_(variant), size_(size) {
  // Layouts keep the button at its size hint, so each change to the content's width has to call
  // updateGeometry().
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  spin_.setStartValue(0.0);
  spin_.setEndValue(1.0);
  spin_.setDuration(1000);
  spin_.setLoopCount(-1);
  // The handler only repaints; paintContent() reads the current value from spin_ itself.
  connect(&spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  // The first look is taken here, not in the base constructor, where lookFor() is still pure
  // virtual.
  refresh();
}

void ZoButton::setLabel(const QString& label) {
  label_ = label;
  // The label changes the width but no part of the look, so a layout request and a repaint are
  // enough.
  updateGeometry();
  update();
}

void ZoButton::setIcon(const QString& icon) {
  icon_ = icon;
  updateGeometry();
  update();
}

void ZoButton::setLoading(bool loading) {
  // Set the flag first: the spinner, the size and the look below are all derived from it.
  loading_ = loading;
  updateSpinner();
  updateGeometry();
  refresh();
}

void ZoButton::setVariant(ZoButtonVariant variant) {
  variant_ = variant;
  refresh();
}

QFont ZoButton::labelFont() const { return core::appFont(zoButtonMetrics(size_).fontSize, 500); }

// Icon and spinner share one leading slot, so a button with an icon keeps its width when loading
// starts. The gap counts only between two parts. Medium with an icon and a 50 px label gives 16 +
// 7 + 50 = 73.
qreal ZoButton::contentWidth() const {
  const ZoButtonMetrics m = zoButtonMetrics(size_);
  const bool lead = loading_ || !icon_.isEmpty();
  qreal w = lead ? m.iconSize : 0;
  if (!label_.isEmpty()) {
    if (lead) w += m.gap;
    w += QFontMetricsF(labelFont()).horizontalAdvance(label_);
  }
  return w;
}

// Centres the row in the box. With 73 px of content in a 105 px wide medium button, x starts at
// 52.5 - 36.5 = 16, and the label follows at 16 + 16 + 7 = 39.
ZoButton::Content ZoButton::content() const {
  const ZoButtonMetrics m = zoButtonMetrics(size_);
  const QRectF box = boxRect();
  qreal x = box.center().x() - contentWidth() / 2;
  const qreal cy = box.center().y();
  Content c;
  const QRectF lead(x, cy - m.iconSize / 2.0, m.iconSize, m.iconSize);
  if (loading_) {
    c.spinner = lead;
  } else if (!icon_.isEmpty()) {
    c.icon = lead;
  }
  if (loading_ || !icon_.isEmpty()) x += m.iconSize + (label_.isEmpty() ? 0 : m.gap);
  if (!label_.isEmpty()) {
    const QFontMetricsF fm(labelFont());
    c.label = QRectF(x, cy - fm.height() / 2, fm.horizontalAdvance(label_), fm.height());
  }
  return c;
}

QSize ZoButton::sizeHint() const {
  const ZoButtonMetrics m = zoButtonMetrics(size_);
  // Rounded up so that a fractional text width is not cut short; 73 px of content at medium gives
  // 73 + 2 * 16 = 105 by 40.
  return QSize(static_cast<int>(std::ceil(contentWidth())) + 2 * m.padding, m.height);
}

ZoLook ZoButton::lookFor() const {
  const Scheme s = schemeOf(variant_);
  ZoLook look;
  // Every state carries the glow's shape so easing in and out fades it.
  core::BoxShadows off = core::lerpShadows(s.hoverGlow, {}, 1);
  // Tested first, so hover and press change nothing while the button is loading or has no action.
  // Press comes next and wins over hover.
  if (!isActive()) {
    look.background = s.disabledBg;
    look.foreground = s.disabledFg;
    look.shadows = off;
  } else if (pressed_) {
    look.background = s.pressedBg;
    look.foreground = s.pressedFg;
    look.shadows = off;
    look.scale = 0.96;
  } else {
    look.background = s.idleBg;
    look.foreground = s.idleFg;
    look.shadows = hovered_ ? s.hoverGlow : off;
  }
  return look;
}

void ZoButton::paintContent(QPainter& p, const QRectF&, const ZoLook& look) {
  const Content c = content();
  if (!c.spinner.isEmpty()) {
    // Indeterminate: a three-quarter arc turning once a second.
    const qreal turn = spin_.currentValue().toReal();
    p.setPen(QPen(look.foreground, 2, Qt::SolidLine, Qt::RoundCap));
    // Half the 2 px pen width, so the stroke stays within the icon slot.
    const QRectF r = c.spinner.adjusted(1, 1, -1, -1);
    // Qt counts arcs in 1/16 degree, counter-clockwise positive; the minus sign makes it turn
    // clockwise. A turn of 0.25 starts at -90 * 16 = -1440.
    p.drawArc(r, static_cast<int>(-turn * 360 * 16), -270 * 16);
  }
  if (!c.icon.isEmpty()) paintIcon(p, c.icon, icon_, look.foreground, zoButtonMetrics(size_).iconSize);
  if (!c.label.isEmpty()) {
    p.setFont(labelFont());
    p.setPen(look.foreground);
    p.drawText(c.label, Qt::AlignCenter, label_);
  }
}

// Can be called at any time, as it derives the animation's state from loading_ and visibility.
// Loading set on a hidden button starts nothing until showEvent().
void ZoButton::updateSpinner() {
  if (loading_ && isVisible()) {
    if (spin_.state() != QAbstractAnimation::Running) spin_.start();
  } else {
    spin_.stop();
  }
}

void ZoButton::showEvent(QShowEvent* event) {
  updateSpinner();
  ZoControl::showEvent(event);
}

void ZoButton::hideEvent(QHideEvent* event) {
  // After a hide() call, isVisible() is already false when this event arrives, so the shared check
  // stops the animation.
  updateSpinner();
  ZoControl::hideEvent(event);
}

}  // namespace orbilune::app::widgets
