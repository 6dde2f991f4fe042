#include "app/screens/welcome_backdrop.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "app/core/app_theme.h"

namespace orbilune::app::screens::welcome {

namespace {

constexpr qreal kTau = 2 * std::numbers::pi;
const QColor kDeepNight{0x05, 0x08, 0x14};
constexpr int kCell = 42;
// The scan line's colour lives in a band this high below its top edge.
constexpr int kScanDepth = 60;
// The band of light: this wide, leaning half a pixel per row.
constexpr int kBandWidth = 260;

struct Orb {
  QPointF anchor;  // fractions of the area
  int diameter;
  QPointF drift;
  qreal phase;  // added to the ambient value
  const QColor& colour;
};
const std::array<Orb, 2>& orbTable() {
  static const std::array<Orb, 2> orbs{{
      {{0.85, 0.18}, 210, {-36, 28}, 0, kCyan},
      {{0.12, 0.82}, 260, {42, -30}, 0.38, core::AppColors::primaryBlue},
  }};
  return orbs;
}
// The blur widens an orb's edge by this much.
int orbRadius(const Orb& o) { return o.diameter / 2 + 52; }

constexpr std::array<std::array<qreal, 2>, 6> kPoints{
    {{0.08, 0.22}, {0.20, 0.12}, {0.30, 0.30}, {0.70, 0.74}, {0.82, 0.62}, {0.92, 0.80}}};

int softStep(qreal x) { return kSoftStep * static_cast<int>(std::lround(x / kSoftStep)); }
qreal wrap01(qreal v) { return v - std::floor(v); }

QPointF pointAt(int i, QSize size) { return {kPoints[i][0] * size.width(), kPoints[i][1] * size.height()}; }

void paintBase(QPainter& p, QSize size) {
  const qreal w = size.width();
  const qreal h = size.height();
  p.fillRect(QRectF(0, 0, w, h), kDeepNight);
  auto glow = [&](QPointF c, qreal r, QColor colour) {
    QRadialGradient g(c, r);
    g.setColorAt(0, colour);
    g.setColorAt(1, withAlpha(colour, 0));
    p.fillRect(QRectF(0, 0, w, h), g);
  };
  glow(QPointF(w * 0.18, h * 0.12), std::max(w, h) * 0.55, withAlpha(core::AppColors::primaryBlue, 0.20));
  glow(QPointF(w * 0.86, h * 0.92), std::max(w, h) * 0.50, withAlpha(kCyan, 0.12));
}

// Only what crosses `clip`, each line cut to a little past it: a line's
// cost is its whole length however little of it shows.
struct LineSpan {
  qreal top, bottom, left, right;
  LineSpan(const AmbientFrame& f, const QRect& clip)
      : top(std::max(0, clip.top() - 4)),
        bottom(std::min(f.size.height(), clip.bottom() + 5)),
        left(std::max(0, clip.left() - 4)),
        right(std::min(f.size.width(), clip.right() + 5)) {}
  void vertical(QPainter& p, qreal x) const {
    if (x >= left && x <= right) p.drawLine(QPointF(x, top), QPointF(x, bottom));
  }
  void horizontal(QPainter& p, qreal y) const {
    if (y >= top && y <= bottom) p.drawLine(QPointF(left, y), QPointF(right, y));
  }
};

const QPen& gridPen() {
  static const QPen pen(withAlpha(core::AppColors::white, 0.035), 1);
  return pen;
}

void paintGrid(QPainter& p, const AmbientFrame& f, const QRect& clip) {
  const LineSpan span(f, clip);
  p.setPen(gridPen());
  for (int x = -kCell + f.gridShift; x < f.size.width(); x += kCell) span.vertical(p, x);
  for (int y = -kCell + f.gridShift; y < f.size.height(); y += kCell) span.horizontal(p, y);
}

// One cell of the grid at its shift, to be tiled from the origin: the same
// lines, drawn in the same order, as paintGrid draws across the area.
QPixmap gridTile(int shift) {
  QPixmap tile(kCell, kCell);
  tile.fill(Qt::transparent);
  QPainter p(&tile);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(gridPen());
  // A line on a cell's edge shows on both sides of it.
  for (const int x : {shift, shift + kCell}) p.drawLine(QPointF(x, -4), QPointF(x, kCell + 4));
  for (const int y : {shift, shift + kCell}) p.drawLine(QPointF(-4, y), QPointF(kCell + 4, y));
  return tile;
}

void paintStreaks(QPainter& p, const AmbientFrame& f, const QRect& clip) {
  const LineSpan span(f, clip);
  p.setPen(QPen(withAlpha(kCyan, 0.10), 2));
  span.vertical(p, f.size.width() * 0.28 + f.sway);
  p.setPen(QPen(withAlpha(core::AppColors::primaryBlue, 0.10), 2));
  span.horizontal(p, f.size.height() * 0.64 - f.sway);
}

// A slanted band from the top edge at y: the colour fades in and out over
// its first kScanDepth rows.
void paintScan(QPainter& p, qreal w, qreal y) {
  QLinearGradient scan(0, y, 0, y + kScanDepth);
  scan.setColorAt(0, withAlpha(kCyan, 0));
  scan.setColorAt(0.5, withAlpha(kCyan, 0.10));
  scan.setColorAt(1, withAlpha(kCyan, 0));
  QPainterPath band;
  band.moveTo(0, y);
  band.lineTo(w, y + 90);
  band.lineTo(w, y + 150);
  band.lineTo(0, y + kScanDepth);
  band.closeSubpath();
  p.fillPath(band, scan);
}

void paintOrb(QPainter& p, const Orb& o, QPointF c) {
  const qreal r = orbRadius(o);
  QRadialGradient g(c, r);
  g.setColorAt(0, withAlpha(o.colour, 0.10));
  g.setColorAt(o.diameter / 2.0 / r, withAlpha(o.colour, 0.07));
  g.setColorAt(1, withAlpha(o.colour, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(c, r, r);
}

void paintConstellation(QPainter& p, const AmbientFrame& f, const QRect& clip) {
  const QRectF near = QRectF(clip).adjusted(-14, -14, 14, 14);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(withAlpha(kCyan, 0.16), 1));
  for (int group = 0; group < 2; ++group) {
    for (int i = 0; i < 2; ++i) {
      const QPointF a = pointAt(group * 3 + i, f.size);
      const QPointF b = pointAt(group * 3 + i + 1, f.size);
      if (near.intersects(QRectF(a, b).normalized().adjusted(-2, -2, 2, 2))) p.drawLine(a, b);
    }
  }
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 6; ++i) {
    const QPointF at = pointAt(i, f.size);
    if (!near.contains(at)) continue;
    const qreal pulse = static_cast<qreal>(f.pulses[i]) / kPulseSteps;
    p.setBrush(withAlpha(kCyan, 0.06 + 0.10 * pulse));
    p.drawEllipse(at, 8 + 4 * pulse, 8 + 4 * pulse);
    p.setBrush(withAlpha(core::AppColors::white, 0.55 + 0.35 * pulse));
    p.drawEllipse(at, 2.2, 2.2);
  }
}

// A faint band of light leaning left as it goes down, its colour only
// between x and x + kBandWidth.
void paintBand(QPainter& p, qreal x, qreal h) {
  QLinearGradient light(x, 0, x + kBandWidth, 0);
  light.setColorAt(0, withAlpha(core::AppColors::white, 0));
  light.setColorAt(0.5, withAlpha(core::AppColors::white, 0.025));
  light.setColorAt(1, withAlpha(core::AppColors::white, 0));
  QPainterPath diagonal;
  diagonal.moveTo(x, 0);
  diagonal.lineTo(x + kBandWidth, 0);
  diagonal.lineTo(x + kBandWidth - h * 0.5, h);
  diagonal.lineTo(x - h * 0.5, h);
  diagonal.closeSubpath();
  p.fillPath(diagonal, light);
}

// Where each moving part can show colour, with a pixel or two for the
// antialiased edges.
QRect scanRect(const AmbientFrame& f) {
  // The slant leaves the coloured rows two thirds of the way across.
  return {0, f.scanY - 2, f.size.width() * 2 / 3 + 4, kScanDepth + 4};
}
QRect bandRect(const AmbientFrame& f) {
  // A row y has colour up to x + width - y/2: none below 2 * width.
  return {f.bandX - 2, 0, kBandWidth + 4, std::min(f.size.height(), 2 * kBandWidth + 2)};
}
// The two slanted parts, as a few rects that follow the slant: about half
// of their bounding rects is empty.
constexpr int kSlantPieces = 8;
QRegion scanRegion(const AmbientFrame& f) {
  const QRect all = scanRect(f);
  QRegion r;
  for (int k = 0; k < kSlantPieces; ++k) {
    const int left = all.width() * k / kSlantPieces;
    const int right = all.width() * (k + 1) / kSlantPieces;
    // The upper edge drops 90 px across the width: at a piece's left it is highest.
    const int top = all.top() + 90 * left / std::max(1, f.size.width());
    if (top <= all.bottom()) r += QRect(QPoint(left, top), QPoint(right - 1, all.bottom()));
  }
  return r;
}
QRegion bandRegion(const AmbientFrame& f) {
  const QRect all = bandRect(f);
  QRegion r;
  for (int k = 0; k < kSlantPieces; ++k) {
    const int top = all.height() * k / kSlantPieces;
    const int bottom = all.height() * (k + 1) / kSlantPieces;
    // The right edge leans left half a pixel per row: at a piece's top it is furthest right.
    const int right = all.right() - top / 2;
    if (right >= all.left()) r += QRect(QPoint(all.left(), top), QPoint(right, bottom - 1));
  }
  return r;
}
QRect orbRect(const AmbientFrame& f, int i) {
  const int r = orbRadius(orbTable()[i]) + 2;
  return {f.orbs[i] - QPoint(r, r), QSize(2 * r, 2 * r)};
}
QRect pointRect(const AmbientFrame& f, int i) {
  const QPoint at = pointAt(i, f.size).toPoint();
  return {at - QPoint(14, 14), QSize(29, 29)};
}

QRegion gridRegion(const AmbientFrame& f) {
  QRegion r;
  const int w = f.size.width();
  const int h = f.size.height();
  for (int x = -kCell + f.gridShift; x < w; x += kCell) r += QRect(x - 2, 0, 4, h);
  for (int y = -kCell + f.gridShift; y < h; y += kCell) r += QRect(0, y - 2, w, 4);
  return r;
}
QRegion streakRegion(const AmbientFrame& f) {
  const int x = static_cast<int>(std::floor(f.size.width() * 0.28)) + f.sway;
  const int y = static_cast<int>(std::floor(f.size.height() * 0.64)) - f.sway;
  return QRegion(x - 2, 0, 5, f.size.height()) + QRegion(0, y - 2, f.size.width(), 5);
}

QPixmap transparentPixmap(QSize size) {
  QPixmap pm(size);
  pm.fill(Qt::transparent);
  return pm;
}

}  // namespace

QColor withAlpha(QColor c, qreal a) {
  c.setAlphaF(static_cast<float>(std::clamp(a, 0.0, 1.0)));
  return c;
}

AmbientFrame ambientFrame(QSize size, qreal v) {
  AmbientFrame f;
  f.size = size;
  const qreal w = size.width();
  const qreal h = size.height();
  // The grid scrolls by one cell per cycle.
  f.gridShift = static_cast<int>(std::floor(v * kCell)) % kCell;
  // Two light streaks sway by up to 24.
  f.sway = static_cast<int>(std::lround(std::sin(kTau * v) * 24));
  // The scan line sweeps from above the top to below the bottom once.
  f.scanY = static_cast<int>(std::lround(-120 + v * (h + 240)));
  // Two orbs drift on fixed offsets.
  for (int i = 0; i < 2; ++i) {
    const Orb& o = orbTable()[i];
    const QPointF c = QPointF(o.anchor.x() * w, o.anchor.y() * h) + o.drift * std::sin(kTau * wrap01(v + o.phase));
    f.orbs[i] = QPoint(softStep(c.x()), softStep(c.y()));
  }
  // Six points pulse, each a radian after the one before.
  for (int i = 0; i < 6; ++i) {
    f.pulses[i] = static_cast<int>(std::lround((std::sin(kTau * v + i) + 1) / 2 * kPulseSteps));
  }
  // The band of light slides by 220 per cycle.
  f.bandX = softStep(-220 + v * 220 + w * 0.35);
  return f;
}

QRegion changedRegion(const AmbientFrame& from, const AmbientFrame& to) {
  if (from.size != to.size) return QRegion(QRect(QPoint(0, 0), to.size));
  QRegion r;
  if (from.gridShift != to.gridShift) r += gridRegion(from) + gridRegion(to);
  if (from.sway != to.sway) r += streakRegion(from) + streakRegion(to);
  if (from.scanY != to.scanY) r += scanRegion(from) + scanRegion(to);
  for (int i = 0; i < 2; ++i) {
    if (from.orbs[i] != to.orbs[i]) r += QRegion(orbRect(from, i)) + orbRect(to, i);
  }
  for (int i = 0; i < 6; ++i) {
    if (from.pulses[i] != to.pulses[i]) r += pointRect(to, i);
  }
  if (from.bandX != to.bandX) r += bandRegion(from) + bandRegion(to);
  return r;
}

void paintScene(QPainter& p, const AmbientFrame& f) {
  p.setRenderHint(QPainter::Antialiasing);
  paintBase(p, f.size);
  const QRect all(QPoint(0, 0), f.size);
  paintGrid(p, f, all);
  paintStreaks(p, f, all);
  paintScan(p, f.size.width(), f.scanY);
  for (int i = 0; i < 2; ++i) paintOrb(p, orbTable()[i], f.orbs[i]);
  paintConstellation(p, f, all);
  paintBand(p, f.bandX, f.size.height());
}

void BackdropLayers::rebuild(QSize size) {
  size_ = size;
  gridShift_ = -1;
  base_ = QImage(size, kOpaqueFormat);
  {
    QPainter p(&base_);
    p.setRenderHint(QPainter::Antialiasing);
    paintBase(p, size);
  }
  // Each moving layer drawn at a whole-pixel origin inside its own pixmap,
  // so copying it to a whole-pixel place gives the same pixels.
  AmbientFrame at;
  at.size = size;
  at.scanY = 2;
  at.bandX = 2;
  scan_ = transparentPixmap(scanRect(at).size());
  {
    QPainter p(&scan_);
    p.setRenderHint(QPainter::Antialiasing);
    paintScan(p, size.width(), at.scanY - scanRect(at).top());
  }
  band_ = transparentPixmap(bandRect(at).size());
  {
    QPainter p(&band_);
    p.setRenderHint(QPainter::Antialiasing);
    paintBand(p, at.bandX - bandRect(at).left(), size.height());
  }
  for (int i = 0; i < 2; ++i) {
    const QRect r = orbRect(at, i);
    orbs_[i] = transparentPixmap(r.size());
    QPainter p(&orbs_[i]);
    p.setRenderHint(QPainter::Antialiasing);
    paintOrb(p, orbTable()[i], -r.topLeft());
  }
}

void BackdropLayers::prepare(const AmbientFrame& f) {
  if (f.size != size_) rebuild(f.size);
  if (f.gridShift != gridShift_) {
    // The grid over the base, once per shift (a few times a second).
    gridShift_ = f.gridShift;
    grid_ = base_.copy();
    QPainter gp(&grid_);
    const QPixmap tile = gridTile(f.gridShift);
    forEachStripe(grid_.rect(), [&](const QRect& piece) { gp.drawTiledPixmap(piece, tile, piece.topLeft()); });
  }
}

QRegion BackdropLayers::layeredRegion(const AmbientFrame& f) {
  QRegion r = scanRegion(f) + bandRegion(f) + streakRegion(f) + orbRect(f, 0) + orbRect(f, 1);
  for (int i = 0; i < 6; ++i) r += pointRect(f, i);
  for (int group = 0; group < 2; ++group) {
    for (int i = 0; i < 2; ++i) {
      const QPointF a = pointAt(group * 3 + i, f.size);
      const QPointF b = pointAt(group * 3 + i + 1, f.size);
      r += QRectF(a, b).normalized().adjusted(-2, -2, 2, 2).toAlignedRect();
    }
  }
  return r;
}

void BackdropLayers::paintInto(QImage& canvas, const AmbientFrame& f, const QRegion& region) {
  prepare(f);
  QRegion layered = region;
  if (canvas.format() == grid_.format() && canvas.size() == grid_.size() && canvas.devicePixelRatio() == 1) {
    // Where only the base and the grid show, the pixels are the grid
    // image's: copied row by row, with no painter per piece.
    layered &= layeredRegion(f);
    const int depth = canvas.depth() / 8;
    for (const QRect& r : region - layered) {
      const QRect part = r & canvas.rect();
      for (int y = part.top(); y <= part.bottom(); ++y) {
        std::memcpy(canvas.scanLine(y) + part.left() * depth, grid_.constScanLine(y) + part.left() * depth,
                    static_cast<std::size_t>(part.width() * depth));
      }
    }
  }
  if (layered.isEmpty()) return;
  QPainter p(&canvas);
  paintInStripes(p, layered, [&](const QRect& clip) { paint(p, f, clip); });
}

void BackdropLayers::paint(QPainter& p, const AmbientFrame& f, const QRect& clip) {
  prepare(f);
  p.drawImage(clip.topLeft(), grid_, clip);
  p.setRenderHint(QPainter::Antialiasing);
  paintStreaks(p, f, clip);
  auto layer = [&](const QRect& at, const QPixmap& pm) {
    const QRect part = at & clip;
    if (!part.isEmpty()) p.drawPixmap(part.topLeft(), pm, part.translated(-at.topLeft()));
  };
  layer(scanRect(f), scan_);
  for (int i = 0; i < 2; ++i) layer(orbRect(f, i), orbs_[i]);
  paintConstellation(p, f, clip);
  layer(bandRect(f), band_);
}

namespace {

// A plain copy gives one span per row: pieces this low stay below the
// threaded fills' 96 spans.
constexpr int kCopyRows = 90;

template <typename Draw>
void copyPieces(const QRegion& region, qreal dpr, QPoint origin, Draw&& draw) {
  for (const QRect& r : region) {
    for (int top = r.top(); top <= r.bottom(); top += kCopyRows) {
      const QRect piece(r.left(), top, r.width(), std::min(kCopyRows, r.bottom() + 1 - top));
      draw(QRectF(piece), QRectF(QPointF(piece.topLeft() - origin) * dpr, QSizeF(piece.size()) * dpr));
    }
  }
}

}  // namespace

void copyInStripes(QPainter& p, const QRegion& region, const QPixmap& pm, QPoint pmOrigin) {
  copyPieces(region, pm.devicePixelRatio(), pmOrigin,
             [&](const QRectF& to, const QRectF& from) { p.drawPixmap(to, pm, from); });
}

void copyInStripes(QPainter& p, const QRegion& region, const QImage& image, QPoint imageOrigin) {
  copyPieces(region, image.devicePixelRatio(), imageOrigin,
             [&](const QRectF& to, const QRectF& from) { p.drawImage(to, image, from); });
}

Backdrop::Backdrop(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  frame_ = ambientFrame(size(), v_);
}

void Backdrop::setValue(qreal v, const QRegion& covered) {
  v_ = v;
  const AmbientFrame next = ambientFrame(size(), v);
  const QRegion changed = changedRegion(frame_, next);
  frame_ = next;
  if (changed.isEmpty()) return;
  stale_ += changed;
  const QRegion shown = changed - covered;
  if (!shown.isEmpty()) update(shown);
}

void Backdrop::resizeEvent(QResizeEvent*) { frame_ = ambientFrame(size(), v_); }

void Backdrop::paintEvent(QPaintEvent* e) {
  const qreal dpr = devicePixelRatioF();
  if (canvas_.size() != size() * dpr || canvas_.devicePixelRatio() != dpr) {
    canvas_ = QImage(size() * dpr, kOpaqueFormat);
    canvas_.setDevicePixelRatio(dpr);
    stale_ = rect();
  }
  if (const QRegion due = stale_ & e->region(); !due.isEmpty()) {
    layers_.paintInto(canvas_, frame_, due);
    stale_ -= due;
  }
  QPainter p(this);
  copyInStripes(p, e->region(), canvas_);
}

}  // namespace orbilune::app::screens::welcome
