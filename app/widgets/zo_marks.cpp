/*
 * Paints three passive widgets from values fixed at construction: a text tag, a placeholder with
 * icon and title, and a logo. None of them handles input or animates. The tag and the placeholder
 * measure text in sizeHint() with the same font that paintEvent() draws with, so the two must
 * change together. The logo works from its side length alone, and its glow is set up once in the
 * constructor.
 */
#include "app/widgets/zo_marks.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "app/core/app_theme.h"
#include "app/widgets/box_shadow_effect.h"
#include "app/widgets/icons.h"

namespace orbilune::app::widgets {

using core::AppColors;

namespace {
QFont tagFont() { return core::appFont(11, 500, 0.5); }
QFont emptyTitleFont() { return core::appFont(16, 500); }
// Takes the colour by value, so the caller's copy keeps its alpha.
QColor faded(QColor c, float opacity) {
  c.setAlphaF(opacity);
  return c;
}
}  // namespace

ZoStatusTag::ZoStatusTag(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent), text_(text), color_(color) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ZoStatusTag::sizeHint() const {
  const QFontMetricsF fm(tagFont());
  // The padding is 8 px left and right and 4 px above and below. Text 30.2 px wide gives 31 + 16 =
  // 47.
  return QSize(static_cast<int>(std::ceil(fm.horizontalAdvance(text_))) + 16,
               static_cast<int>(std::ceil(fm.height())) + 8);
}

void ZoStatusTag::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The half-pixel inset puts the 1 px stroke exactly on the outermost row of pixels instead of
  // across the widget's edge.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  p.fillPath(path, faded(color_, 0.15f));
  p.strokePath(path, QPen(faded(color_, 0.3f), 1));
  p.setFont(tagFont());
  p.setPen(color_);
  p.drawText(QRectF(rect()), Qt::AlignCenter, text_);
}

ZoEmptyState::ZoEmptyState(const QString& icon, const QString& title, QWidget* parent)
    : QWidget(parent), icon_(icon), title_(title) {}

QSize ZoEmptyState::sizeHint() const {
  const QFontMetricsF fm(emptyTitleFont());
  // At least as wide as the circle, so a short or empty title does not cut it off.
  return QSize(static_cast<int>(std::ceil(std::max<qreal>(72, fm.horizontalAdvance(title_)))),
               72 + 16 + static_cast<int>(std::ceil(fm.height())));
}

// Centres the column in whatever size the widget is given. With a height of 200 and text 20 high,
// the column is 108, the circle starts at 46 and the title at 46 + 88 = 134, where 88 is the
// circle plus the 16 px gap. In a widget shorter than the column, top is negative and both ends
// are clipped equally.
void ZoEmptyState::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFontMetricsF fm(emptyTitleFont());
  const qreal h = 72 + 16 + fm.height();
  const qreal top = (height() - h) / 2;
  const QRectF circle(width() / 2.0 - 36, top, 72, 72);
  p.setBrush(AppColors::raisedSurface);
  p.setPen(QPen(AppColors::border, 1));
  p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
  paintIcon(p, circle, icon_, AppColors::mutedText, 32);
  p.setFont(emptyTitleFont());
  p.setPen(AppColors::primaryText);
  p.drawText(QRectF(0, top + 88, width(), fm.height()), Qt::AlignCenter, title_);
}

// With a null parent the caller owns the returned widget.
ZoEmptyState* makeEmptyChatState(QWidget* parent) {
  return new ZoEmptyState(QStringLiteral("chat_bubble_outline"), QStringLiteral("暂无消息，开始对话吧"), parent);
}

ZoLogo::ZoLogo(qreal size, QWidget* parent) : QWidget(parent), side_(size) {
  setFixedSize(sizeHint());
  auto* glow = new BoxShadowEffect(this);
  // The corner radius must match the one in paintEvent(), or the glow would not follow the square:
  // both are a quarter of the side, 10 for 40. The widget's size is fixed, so this needs no update
  // later.
  glow->setShadows(core::DesignSpec::glowPrimary(0.5), QRectF(QPointF(0, 0), QSizeF(side_, side_)), 0.25 * side_);
  setGraphicsEffect(glow);
}

QSize ZoLogo::sizeHint() const {
  const int s = static_cast<int>(std::ceil(side_));
  return QSize(s, s);
}

void ZoLogo::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Uses the exact side, not the widget's rectangle, which is rounded up: a side of 40.5 paints
  // 40.5 px inside a 41 px widget.
  const QRectF box(0, 0, side_, side_);
  QLinearGradient fill(box.topLeft(), box.bottomRight());
  fill.setColorAt(0, AppColors::primaryBlue);
  fill.setColorAt(1, AppColors::deepBlue);
  QPainterPath path;
  path.addRoundedRect(box, 0.25 * side_, 0.25 * side_);
  p.fillPath(path, fill);
  // The glyph grows with the square: 22 for a side of 40.
  paintIcon(p, box, QStringLiteral("psychology"), AppColors::white, 0.55 * side_);
}

}  // namespace orbilune::app::widgets
