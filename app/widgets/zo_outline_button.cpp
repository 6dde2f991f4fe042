/*
 * Draws a bordered button whose highlight follows a flag of its own, separate from the base
 * class's hover and press flags. The mouse handlers set or clear that flag and then call the base
 * handler, whose refresh() reads it through lookFor(). This order matters, because a flag changed
 * after the base call would miss that refresh. Size and painting both reserve the icon slot, so
 * labels are placed the same way with or without an icon.
 */
#include "app/widgets/zo_outline_button.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "app/core/app_theme.h"
#include "app/widgets/icons.h"

namespace orbilune::app::widgets {

using core::AppColors;

namespace {
// Used for both measuring and painting, so the two stay in step.
constexpr int kIcon = 18;
constexpr int kGap = 8;
QFont labelFont() { return core::appFont(14, 500); }
}  // namespace

ZoOutlineButton::ZoOutlineButton(const QString& label, const QString& icon, QWidget* parent)
    : ZoControl(12, parent), label_(label), icon_(icon) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  refresh();
}

QSize ZoOutlineButton::sizeHint() const {
  const qreal w = kIcon + kGap + QFontMetricsF(labelFont()).horizontalAdvance(label_);
  // 20 px of padding on each side. A 60 px label gives 18 + 8 + 60 + 40 = 126 by 40, whether or
  // not an icon is set.
  return QSize(static_cast<int>(std::ceil(w)) + 40, 40);
}

ZoLook ZoOutlineButton::lookFor() const {
  // Without an action the flag is still tracked but has no visible effect.
  const bool on = highlighted_ && isActive();
  ZoLook look;
  look.background = on ? AppColors::border : AppColors::surface;
  look.border = isActive() ? AppColors::primaryBlue : AppColors::border;
  look.borderWidth = 1;
  look.foreground = isActive() ? AppColors::primaryBlue : AppColors::mutedText;
  look.scale = on ? 0.98 : 1;
  return look;
}

void ZoOutlineButton::paintContent(QPainter& p, const QRectF& box, const ZoLook& look) {
  const QFontMetricsF fm(labelFont());
  const qreal w = kIcon + kGap + fm.horizontalAdvance(label_);
  const qreal x = box.center().x() - w / 2;
  const qreal cy = box.center().y();
  // An empty icon is skipped, but the label below still starts after its slot.
  if (!icon_.isEmpty()) paintIcon(p, QRectF(x, cy - kIcon / 2.0, kIcon, kIcon), icon_, look.foreground, kIcon);
  p.setFont(labelFont());
  p.setPen(look.foreground);
  p.drawText(QRectF(x + kIcon + kGap, cy - fm.height() / 2, fm.horizontalAdvance(label_), fm.height()),
             Qt::AlignCenter, label_);
}

void ZoOutlineButton::enterEvent(QEnterEvent* event) {
  highlighted_ = true;
  ZoControl::enterEvent(event);
}

void ZoOutlineButton::leaveEvent(QEvent* event) {
  highlighted_ = false;
  ZoControl::leaveEvent(event);
}

void ZoOutlineButton::mousePressEvent(QMouseEvent* event) {
  // Highlights again after an earlier click cleared the flag while the pointer stayed inside.
  // Other mouse buttons leave it alone.
  if (event->button() == Qt::LeftButton) highlighted_ = true;
  ZoControl::mousePressEvent(event);
}

void ZoOutlineButton::mouseReleaseEvent(QMouseEvent* event) {
  // Cleared before the base handler, which refreshes and may then run the action, so the action
  // already finds the button plain. The base hover flag stays set, but lookFor() does not use it.
  if (event->button() == Qt::LeftButton) highlighted_ = false;
  ZoControl::mouseReleaseEvent(event);
}

}  // namespace orbilune::app::widgets
