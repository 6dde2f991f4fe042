#include "app/screens/command_centre_controls.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

#include "app/core/app_theme.h"
#include "app/core/design_spec.h"
#include "app/widgets/labels.h"
#include "app/widgets/shadow_painter.h"

namespace orbilune::app::screens::cc {

namespace {

const core::BoxShadows& boxShadow() {
  static const core::BoxShadows shadows{core::BoxShadow{QColor(0, 0, 0, 102), QPointF(0, 20), 40, 0}};
  return shadows;
}

void walkShadows(QWidget* root, QWidget* under, QPainter& painter) {
  for (QObject* child : under->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w->isHidden() || w->isWindow()) continue;
    if (dynamic_cast<Box*>(w)) {
      const QRectF r(w->mapTo(root, QPoint(0, 0)), w->size());
      widgets::paintShadows(painter, r, Box::kRadius, boxShadow());
      continue;
    }
    walkShadows(root, w, painter);
  }
}

}  // namespace

QColor withAlpha(QColor colour, int alpha) {
  colour.setAlpha(alpha);
  return colour;
}

void paintChildShadows(QWidget* root, QPainter& painter) { walkShadows(root, root, painter); }

Box::Box(BoxStyle style, QWidget* parent) : QWidget(parent), style_(style) {}

void Box::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  p.fillPath(path, style_.fill);
  p.setPen(QPen(style_.border, 1));
  p.drawPath(path);
  paintChildShadows(this, p);
}

Panel::Panel(int margin, int height, QWidget* parent) : Box({}, parent) {
  content_ = new QVBoxLayout(this);
  content_->setContentsMargins(margin, margin, margin, margin);
  content_->setSpacing(12);
  if (height > 0) setFixedHeight(height);
}

QLabel* label(const QString& text, int pixelSize, int weight, const QColor& colour, bool wrap) {
  return widgets::plainLabel(text, core::appFont(pixelSize, weight), colour, wrap ? widgets::Wrap::Yes : widgets::Wrap::No);
}

QLabel* sectionTitle(const QString& text) { return label(text, 15, 700, tone::light); }

// --- Tag --------------------------------------------------------------------------------

Tag::Tag(const QString& text, QColor tone, QWidget* parent) : QWidget(parent), text_(text), tone_(tone) {
  setFont(core::appFont(11, 700));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Tag::sizeHint() const {
  const QFontMetrics fm(font());
  return {fm.horizontalAdvance(text_) + 18, fm.height() + 8};
}

void Tag::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(withAlpha(tone_, 87), 1));
  p.setBrush(withAlpha(tone_, 26));
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  p.setPen(tone_);
  p.drawText(r, Qt::AlignCenter, text_);
}

// --- ProgressBar -----------------------------------------------------------------------------

ProgressBar::ProgressBar(qreal fraction, QColor tone, QWidget* parent)
    : QWidget(parent), fraction_(std::clamp<qreal>(fraction, 0, 1)), tone_(tone) {
  setFixedHeight(6);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 20));
  p.drawRoundedRect(QRectF(rect()), 3, 3);
  if (fraction_ <= 0) return;
  p.setBrush(tone_);
  p.drawRoundedRect(QRectF(0, 0, width() * fraction_, height()), 3, 3);
}

// --- PanelHeader --------------------------------------------------------------------------------

PanelHeader::PanelHeader(const QString& title, const QString& subtitle, Tag* tag, QWidget* parent)
    : QWidget(parent) {
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(18, 0, 18, 0);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addStretch(1);
  texts->addWidget(label(title, 15, 700, tone::light));
  texts->addWidget(label(subtitle, 12, 400, tone::secondary));
  texts->addStretch(1);
  row->addLayout(texts, 1);
  if (tag) row->addWidget(tag, 0, Qt::AlignVCenter);
}

void PanelHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(0, height() - 1, width(), 1), QColor(255, 255, 255, 18));
}

// --- Eyebrow ------------------------------------------------------------------------------------

Eyebrow::Eyebrow(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
  setFont(core::appFont(12, 700));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Eyebrow::sizeHint() const {
  const QFontMetrics fm(font());
  return {fm.horizontalAdvance(text_) + 22, std::max(fm.height(), 16)};
}

void Eyebrow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF dot(6, height() / 2.0);
  QRadialGradient glow(dot, 7);
  glow.setColorAt(0, withAlpha(tone::green, 140));
  glow.setColorAt(1, Qt::transparent);
  p.setPen(Qt::NoPen);
  p.setBrush(glow);
  p.drawEllipse(dot, 7, 7);
  p.setBrush(tone::green);
  p.drawEllipse(dot, 3.5, 3.5);
  p.setPen(tone::cyan);
  p.drawText(QRectF(18, 0, width() - 18, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
}

// --- the grid -------------------------------------------------------------------------------------

GridLines gridLines(int width, int height) {
  GridLines lines;
  for (int x = 0; x < width; x += GridBackdrop::kStep) lines.xs << x;
  for (int y = 0; y < height; y += GridBackdrop::kStep) lines.ys << y;
  return lines;
}

GridBackdrop::GridBackdrop(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ccGridBackdrop"));
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void GridBackdrop::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width(), h = height();
  p.fillRect(rect(), tone::page);
  p.setPen(QPen(QColor(0x78, 0x9B, 0xB4, 10), 1));
  const GridLines lines = gridLines(w, h);
  for (int x : lines.xs) p.drawLine(x, 0, x, h);
  for (int y : lines.ys) p.drawLine(0, y, w, y);
  // The glow's box runs from (0.12 W, -80), 520 by 360; its radius is half
  // the shorter side.
  const QRectF glowBox(0.12 * w, -80, 520, 360);
  QRadialGradient glow(glowBox.center(), std::min(glowBox.width(), glowBox.height()) / 2);
  glow.setColorAt(0, QColor(0x38, 0xD7, 0xE8, 38));
  glow.setColorAt(1, Qt::transparent);
  p.fillRect(rect(), glow);
  p.setRenderHint(QPainter::Antialiasing);
  paintChildShadows(this, p);
}

}  // namespace orbilune::app::screens::cc
