/*
 * Draws and arranges the dark panels, pills, bars, headings and grid page that the family's
 * screens are built from. A box does not paint its own shadow: the nearest Box or GridBackdrop
 * around it does so at the end of its paint event, by walking down its child widgets and stopping
 * at the next box. Inside scroll areas the walk narrows a vertical band so that shadows stop at
 * the viewport's edges, and scrolling() makes the shadow-painting widget repaint as the content
 * moves. The builder functions return widgets without a parent, so the caller has to place them in
 * a layout or under a parent that takes ownership.
 */
#include "app/screens/command_centre_controls.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <optional>
#include <utility>

#include "app/core/app_theme.h"
#include "app/core/design_spec.h"
#include "app/widgets/labels.h"
#include "app/widgets/shadow_painter.h"

namespace orbilune::app::screens::cc {

namespace {

// Black at 102 of 255, 40 % opaque, moved 20 px down. The static is built on the first call and
// shared by later ones, so the reference stays valid.
const core::BoxShadows& boxShadow() {
  static const core::BoxShadows shadows{core::BoxShadow{QColor(0, 0, 0, 102), QPointF(0, 20), 40, 0}};
  return shadows;
}

// `band` is the height the shadows may take (in root's coordinates): all of
// it, or the part of a scroll area's viewport they lie in.
void walkShadows(QWidget* root, QWidget* under, QPainter& painter, std::optional<std::pair<int, int>> band) {
  // The viewport's extent is cut with the band handed down, so nested areas can only narrow it:
  // 100 to 500 outside and 300 to 700 inside leave 300 to 500. The band is passed by value, so
  // siblings of this area keep the wider one.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(under)) {
    const int top = area->viewport()->mapTo(root, QPoint(0, 0)).y();
    int from = top, to = top + area->viewport()->height();
    if (band) from = std::max(from, band->first), to = std::min(to, band->second);
    band = std::pair(from, to);
  }
  // children() also lists layouts and other plain objects, hence the cast. A widget that is a
  // window of its own is skipped because it does not lie on root's surface.
  for (QObject* child : under->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w->isHidden() || w->isWindow()) continue;
    // Box does not declare Q_OBJECT, so qobject_cast cannot be used for it. The walk does not go
    // into a box, since that box paints the shadows of its own contents; going on would draw them
    // twice.
    if (dynamic_cast<Box*>(w)) {
      const QRectF r(w->mapTo(root, QPoint(0, 0)), w->size());
      if (!band) {
        widgets::paintShadows(painter, r, Box::kRadius, boxShadow());
        continue;
      }
      // Areas that do not overlap give an inverted band, such as 300 to 200, and then nothing of
      // the shadow may show.
      if (band->second <= band->first) continue;
      // The clip is intersected with the painter's current one, so it must be undone before the
      // next box, whose band may differ.
      painter.save();
      // Sideways the shadow may reach past the area; only its height cuts.
      painter.setClipRect(QRect(-(1 << 20), band->first, 1 << 21, band->second - band->first), Qt::IntersectClip);
      widgets::paintShadows(painter, r, Box::kRadius, boxShadow());
      painter.restore();
      continue;
    }
    walkShadows(root, w, painter, band);
  }
}

// The widget that paints the shadows of the boxes at the top of `area`'s
// content: the nearest box or backdrop around it.
QWidget* shadowPainterOf(QWidget* area) {
  // Mirrors walkShadows from below: the walk stops at a box, so the first box or backdrop met
  // going up is the one that painted these shadows. The result is null while the area is not yet
  // placed inside one.
  for (QWidget* w = area->parentWidget(); w; w = w->parentWidget()) {
    if (dynamic_cast<Box*>(w) || dynamic_cast<GridBackdrop*>(w)) return w;
  }
  return nullptr;
}

}  // namespace

QColor withAlpha(QColor colour, int alpha) {
  colour.setAlpha(alpha);
  return colour;
}

// Starts with no band, so boxes outside scroll areas are not clipped. The painter must be in
// root's coordinates.
void paintChildShadows(QWidget* root, QPainter& painter) { walkShadows(root, root, painter, std::nullopt); }

Box::Box(BoxStyle style, QWidget* parent) : QWidget(parent), style_(style) {}

void Box::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The half-pixel inset centres the 1 px border on whole pixels; on the bare rect half of the
  // line would fall outside the widget and be cut off.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  p.fillPath(path, style_.fill);
  p.setPen(QPen(style_.border, 1));
  p.drawPath(path);
  // Comes after the fill so the shadows lie over it. Qt paints child widgets after their parent,
  // so the boxes themselves then cover the middle of their shadows.
  paintChildShadows(this, p);
}

Tint::Tint(QColor fill, QColor border, QWidget* parent) : QWidget(parent), fill_(fill), border_(border) {}

void Tint::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A border colour with alpha 0 means no outline at all.
  p.setPen(border_.alpha() ? QPen(border_, 1) : Qt::NoPen);
  p.setBrush(fill_);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

Hairlined::Hairlined(Edge edge, QWidget* parent) : QWidget(parent), edge_(edge) {}

void Hairlined::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(0, edge_ == Edge::top ? 0 : height() - 1, width(), 1), QColor(255, 255, 255, 18));
}

Panel::Panel(int margin, int height, QWidget* parent) : Box({}, parent) {
  content_ = new QVBoxLayout(this);
  content_->setContentsMargins(margin, margin, margin, margin);
  content_->setSpacing(12);
  // Zero leaves the height to the layout, so the panel follows its content.
  if (height > 0) setFixedHeight(height);
}

QLabel* label(const QString& text, int pixelSize, int weight, const QColor& colour, bool wrap) {
  return widgets::plainLabel(text, core::appFont(pixelSize, weight), colour, wrap ? widgets::Wrap::Yes : widgets::Wrap::No);
}

QLabel* elided(const QString& text, int pixelSize, int weight, const QColor& colour) {
  return new widgets::ElidedLabel(text, core::appFont(pixelSize, weight), colour);
}

QLabel* sectionTitle(const QString& text) { return label(text, 15, 700, tone::light); }

QHBoxLayout* row(int spacing) {
  auto* r = new QHBoxLayout;
  r->setContentsMargins(0, 0, 0, 0);
  r->setSpacing(spacing);
  return r;
}

QVBoxLayout* column(QWidget* on, int margin, int spacing) {
  auto* c = new QVBoxLayout(on);
  c->setContentsMargins(margin, margin, margin, margin);
  c->setSpacing(spacing);
  return c;
}

QWidget* statusPod(int width, const QString& caption, const QString& figure, const QString& note) {
  auto* pod = new Box(BoxStyle::tinted(tone::cyan, 10, 46));
  pod->setFixedWidth(width);
  auto* c = column(pod, 16, 6);
  // This stretch and the one after the note share the spare height, which keeps the three texts
  // centred.
  c->addStretch(1);
  c->addWidget(label(caption, 12, 400, tone::secondary));
  c->addWidget(label(figure, 34, 800, tone::green));
  c->addWidget(label(note, 12, 400, tone::secondary, true));
  c->addStretch(1);
  return pod;
}

Panel* heroPanel(int margin, int height, const HeroTexts& texts, QWidget* side) {
  auto* hero = new Panel(margin, height);
  auto* r = row(20);
  auto* left = new QVBoxLayout;
  left->setSpacing(margin / 2);
  left->addWidget(new Eyebrow(texts.eyebrow));
  QLabel* headline = label(texts.headline, texts.headlineSize, 900, tone::light, true);
  headline->setObjectName(QStringLiteral("ccHeroHeadline"));
  left->addWidget(headline);
  left->addWidget(label(texts.line, 13, 400, tone::secondary, true));
  left->addStretch(1);
  r->addLayout(left, 1);
  r->addWidget(side);
  // The labels and the side box were added to a row with no widget yet; joining the panel's layout
  // is what makes them children of the hero.
  hero->content()->addLayout(r);
  return hero;
}

QScrollArea* scrolling(QWidget* content) {
  auto* area = new QScrollArea;
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidget(content);
  area->viewport()->setAutoFillBackground(false);
  // Must follow setWidget, which turns the content's background filling on; done earlier it would
  // be undone and the page would no longer show through.
  content->setAutoFillBackground(false);
  area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  // The shadows of the content's top boxes lie on the widget around the
  // area, partly beside the viewport, so that widget repaints too.
  QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged, area, [area] {
    // Looked up at each scroll rather than once, because the area has no parent when this function
    // returns.
    if (QWidget* painter = shadowPainterOf(area)) painter->update();
  });
  return area;
}

// --- Tag --------------------------------------------------------------------------------

Tag::Tag(const QString& text, QColor tone, QWidget* parent) : QWidget(parent), text_(text), tone_(tone) {
  // Set before any size is asked for, because sizeHint() measures the text in the widget's own
  // font. With the fixed policy that hint is the exact size.
  setFont(core::appFont(11, 700));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Tag::sizeHint() const {
  const QFontMetrics fm(font());
  // Leaves 9 px at each side and 4 px above and below: a text 40 wide in a font 14 high gives a
  // pill of 58 by 22.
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
  // The height matches the radius of 3 used in painting, which makes the ends half circles. The
  // fraction was clamped to 0 to 1, so the fill cannot run past the track.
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
  // A quarter on a bar 200 px wide fills 50 px.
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

// --- ListPanel --------------------------------------------------------------------------------

ListPanel::ListPanel(PanelHeader* header, Rows rows, int spacing, QWidget* parent)
    : Panel(0, 0, parent), scrolls_(rows == Rows::scrolling) {
  // Replaces the 12 px that Panel sets, so the rows' own margin of 14 is the whole gap under the
  // header.
  content()->setSpacing(0);
  content()->addWidget(header);
  if (scrolls_) {
    auto* list = new QWidget;
    rows_ = column(list, 14, spacing);
    // Short rows stay at the top rather than spread over the height.
    rows_->addStretch(1);
    content()->addWidget(scrolling(list), 1);
  } else {
    rows_ = new QVBoxLayout;
    rows_->setContentsMargins(14, 14, 14, 14);
    rows_->setSpacing(spacing);
    // Without a scroll area between, the rows count towards the panel's own height.
    content()->addLayout(rows_);
  }
}

// In a scrolling list the last item is the stretch, so a row goes in just before it: with two rows
// the count is 3 and the new one takes index 2. Fixed lists have no stretch and simply append.
void ListPanel::addRow(QWidget* row) { rows_->insertWidget(scrolls_ ? rows_->count() - 1 : rows_->count(), row); }

void ListPanel::addRows(QLayout* rows) { rows_->insertLayout(scrolls_ ? rows_->count() - 1 : rows_->count(), rows); }

// --- Eyebrow ------------------------------------------------------------------------------------

Eyebrow::Eyebrow(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
  setFont(core::appFont(12, 700));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Eyebrow::sizeHint() const {
  const QFontMetrics fm(font());
  // The text starts at 18, which leaves 4 px after it. The minimum of 16 gives the glow, 14 px
  // across, room even with a small font.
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
  // The edge itself is excluded: a width of 100 gives 0, 40 and 80, a width of 80 gives 0 and 40,
  // and zero gives no lines.
  for (int x = 0; x < width; x += GridBackdrop::kStep) lines.xs << x;
  for (int y = 0; y < height; y += GridBackdrop::kStep) lines.ys << y;
  return lines;
}

GridBackdrop::GridBackdrop(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ccGridBackdrop"));
  // Tells Qt not to clear the background first, so paintEvent must cover the whole widget, which
  // its first fill does.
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
  // The centre is at 0.12 W + 260 across and 100 down, with a radius of 180; on a page 1000 wide
  // that is (380, 100). Beyond the radius the gradient stays transparent, so filling the whole
  // rect adds nothing there.
  QRadialGradient glow(glowBox.center(), std::min(glowBox.width(), glowBox.height()) / 2);
  glow.setColorAt(0, QColor(0x38, 0xD7, 0xE8, 38));
  glow.setColorAt(1, Qt::transparent);
  p.fillRect(rect(), glow);
  // Turned on only now, so the grid lines above stay crisp; the shadows go last to lie over lines
  // and glow.
  p.setRenderHint(QPainter::Antialiasing);
  paintChildShadows(this, p);
}

namespace {

// The row of a page's columns. Its columns take the page's height and
// scroll inside, so the page asks for no more height than its minimum,
// however tall its wrapped texts would lie one under another.
class ColumnsRow : public QHBoxLayout {
 public:
  using QHBoxLayout::QHBoxLayout;
  bool hasHeightForWidth() const override { return false; }
};

}  // namespace

// `screen` must not have a layout yet, as Qt does not replace an existing one. The returned row
// belongs to the backdrop, and widgets added to it become the backdrop's children.
QHBoxLayout* columnsPage(QWidget* screen, const QString& scrollName, QSize minimum) {
  auto* outer = new QVBoxLayout(screen);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* page = new GridBackdrop;
  page->setMinimumSize(minimum);
  auto* columns = new ColumnsRow(page);
  columns->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
  columns->setSpacing(kPageGap);
  auto* area = new QScrollArea;
  area->setObjectName(scrollName);
  area->setFrameShape(QFrame::NoFrame);
  // The page grows with the viewport but not below its minimum: a minimum width of 1200 stretches
  // to 1400 in a wider window and scrolls in one of 1000. Boxes and backdrop move together here,
  // so no repaint on scroll is wired up as in scrolling().
  area->setWidgetResizable(true);
  area->setWidget(page);
  outer->addWidget(area);
  return columns;
}

}  // namespace orbilune::app::screens::cc
