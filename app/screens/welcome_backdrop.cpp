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
constexpr int kCell = kGridCell;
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

// One cell of the grid at shift 0, to be tiled from the origin: the same
// lines as paintGrid draws across the area.
QImage gridTile() {
  QImage tile(kCell, kCell, QImage::Format_ARGB32_Premultiplied);
  tile.fill(Qt::transparent);
  QPainter p(&tile);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(gridPen());
  // A line on a cell's edge shows on both sides of it.
  for (const int x : {0, kCell}) p.drawLine(QPointF(x, -4), QPointF(x, kCell + 4));
  for (const int y : {0, kCell}) p.drawLine(QPointF(-4, y), QPointF(kCell + 4, y));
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
// of their bounding rects is empty, and each rect more costs more to
// repaint than the pixels it leaves out.
constexpr int kSlantPieces = 4;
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

QRegion streakRegion(const AmbientFrame& f) {
  const int x = static_cast<int>(std::floor(f.size.width() * 0.28)) + f.sway;
  const int y = static_cast<int>(std::floor(f.size.height() * 0.64)) - f.sway;
  return QRegion(x - 2, 0, 5, f.size.height()) + QRegion(0, y - 2, f.size.width(), 5);
}

QImage transparentImage(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Where a part other than the grid and the scan line moved.
QRegion movedUnder(const AmbientFrame& from, const AmbientFrame& to) {
  QRegion r;
  if (from.sway != to.sway) r += streakRegion(from) + streakRegion(to);
  for (int i = 0; i < 2; ++i) {
    if (from.orbs[i] != to.orbs[i]) r += QRegion(orbRect(from, i)) + orbRect(to, i);
  }
  for (int i = 0; i < 6; ++i) {
    if (from.pulses[i] != to.pulses[i]) r += pointRect(to, i);
  }
  if (from.bandX != to.bandX) r += bandRegion(from) + bandRegion(to);
  return r;
}

// The streaks' places: the whole pixel left of (above) each line, and the
// line's offset from it.
int streakColumn(const AmbientFrame& f) { return static_cast<int>(std::floor(f.size.width() * 0.28)) + f.sway; }
int streakRow(const AmbientFrame& f) { return static_cast<int>(std::floor(f.size.height() * 0.64)) - f.sway; }

// Copies region of src into dst (two images of one format and size) row
// by row, with no painter.
void copyRows(QImage& dst, const QImage& src, const QRect& r) {
  const int depth = dst.depth() / 8;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    std::memcpy(dst.scanLine(y) + r.left() * depth, src.constScanLine(y) + r.left() * depth,
                static_cast<std::size_t>(r.width() * depth));
  }
}

// x times a / 255 in each channel, rounded as the raster engine does.
inline QRgb byteMul(QRgb x, uint a) {
  uint t = (x & 0xff00ff) * a;
  t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a;
  x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
  return x | t;
}
// A premultiplied colour over an opaque one.
inline QRgb over(QRgb src, QRgb below) { return (src + byteMul(below, 255 - qAlpha(src))) | 0xff000000; }

int wrapCell(int v) { return ((v % kCell) + kCell) % kCell; }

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

void paintScene(QPainter& p, const AmbientFrame& f) {
  p.setRenderHint(QPainter::Antialiasing);
  paintBase(p, f.size);
  const QRect all(QPoint(0, 0), f.size);
  paintStreaks(p, f, all);
  for (int i = 0; i < 2; ++i) paintOrb(p, orbTable()[i], f.orbs[i]);
  paintConstellation(p, f, all);
  paintBand(p, f.bandX, f.size.height());
  paintGrid(p, f, all);
  paintScan(p, f.size.width(), f.scanY);
}

void BackdropLayers::rebuild(QSize size) {
  base_ = QImage(size, kOpaqueFormat);
  {
    QPainter p(&base_);
    p.setRenderHint(QPainter::Antialiasing);
    paintBase(p, size);
  }
  under_ = QImage(size, kOpaqueFormat);
  picture_ = QImage(size, kOpaqueFormat);
  underStale_ = QRect(QPoint(0, 0), size);
  if (tile_.isNull()) {
    tile_ = gridTile();
    for (int y = 0; y < kCell; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(tile_.constScanLine(y));
      lineRow_[y] = std::all_of(row, row + kCell, [](QRgb c) { return c != 0; });
    }
    for (int y = 0; y < kCell; ++y) {
      if (lineRow_[y]) continue;
      const auto* row = reinterpret_cast<const QRgb*>(tile_.constScanLine(y));
      for (int x = 0; x < kCell; ++x) lineColumn_[x] = lineColumn_[x] || row[x] != 0;
    }
    const int plain = static_cast<int>(std::find(lineColumn_.begin(), lineColumn_.end(), false) - lineColumn_.begin());
    for (int y = 0; y < kCell; ++y) rowColour_[y] = reinterpret_cast<const QRgb*>(tile_.constScanLine(y))[plain];
  }
  // Each moving layer drawn at a whole-pixel origin inside its own image,
  // so copying it to a whole-pixel place gives the same pixels.
  AmbientFrame at;
  at.size = size;
  at.scanY = 2;
  at.bandX = 2;
  auto draw = [](QImage& image, QSize layerSize, auto&& paint) {
    image = transparentImage(layerSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
  };
  draw(scan_, scanRect(at).size(), [&](QPainter& p) { paintScan(p, size.width(), at.scanY - scanRect(at).top()); });
  draw(band_, bandRect(at).size(), [&](QPainter& p) { paintBand(p, at.bandX - bandRect(at).left(), size.height()); });
  for (int i = 0; i < 2; ++i) {
    const QRect r = orbRect(at, i);
    draw(orbs_[i], r.size(), [&](QPainter& p) { paintOrb(p, orbTable()[i], -r.topLeft()); });
  }
  // The streaks as paintStreaks draws them across the whole area, two
  // pixels in from their layers' edges.
  const qreal down = size.width() * 0.28;
  const qreal across = size.height() * 0.64;
  draw(streakDown_, QSize(6, size.height()), [&](QPainter& p) {
    p.setPen(QPen(withAlpha(kCyan, 0.10), 2));
    p.drawLine(QPointF(down - std::floor(down) + 2, 0), QPointF(down - std::floor(down) + 2, size.height()));
  });
  draw(streakAcross_, QSize(size.width(), 6), [&](QPainter& p) {
    p.setPen(QPen(withAlpha(core::AppColors::primaryBlue, 0.10), 2));
    p.drawLine(QPointF(0, across - std::floor(across) + 2), QPointF(size.width(), across - std::floor(across) + 2));
  });
  for (int group = 0; group < 2; ++group) {
    const QPointF a = pointAt(group * 3, size);
    const QPointF b = pointAt(group * 3 + 1, size);
    const QPointF c = pointAt(group * 3 + 2, size);
    const QPointF least(std::min({a.x(), b.x(), c.x()}), std::min({a.y(), b.y(), c.y()}));
    const QPointF most(std::max({a.x(), b.x(), c.x()}), std::max({a.y(), b.y(), c.y()}));
    linkRects_[group] = QRectF(least, most).adjusted(-3, -3, 3, 3).toAlignedRect();
    draw(links_[group], linkRects_[group].size(), [&](QPainter& p) {
      p.translate(-linkRects_[group].topLeft());
      p.setPen(QPen(withAlpha(kCyan, 0.16), 1));
      for (int i = 0; i < 2; ++i) p.drawLine(pointAt(group * 3 + i, size), pointAt(group * 3 + i + 1, size));
    });
  }
  for (auto& steps : points_) {
    for (QImage& image : steps) image = QImage();
  }
}

const QImage& BackdropLayers::point(int i, int pulse) {
  QImage& image = points_[i][pulse];
  if (image.isNull()) {
    const QRect r = pointRect(frame_, i);
    image = transparentImage(r.size());
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-r.topLeft());
    p.setPen(Qt::NoPen);
    const QPointF at = pointAt(i, frame_.size);
    const qreal k = static_cast<qreal>(pulse) / kPulseSteps;
    p.setBrush(withAlpha(kCyan, 0.06 + 0.10 * k));
    p.drawEllipse(at, 8 + 4 * k, 8 + 4 * k);
    p.setBrush(withAlpha(core::AppColors::white, 0.55 + 0.35 * k));
    p.drawEllipse(at, 2.2, 2.2);
  }
  return image;
}

std::vector<BackdropLayers::Layer> BackdropLayers::layers() const {
  const AmbientFrame& f = frame_;
  std::vector<Layer> out;
  out.reserve(16);
  out.push_back({QRect(QPoint(streakColumn(f) - 2, 0), streakDown_.size()), &streakDown_});
  out.push_back({QRect(QPoint(0, streakRow(f) - 2), streakAcross_.size()), &streakAcross_});
  for (int i = 0; i < 2; ++i) out.push_back({orbRect(f, i), &orbs_[i]});
  for (int group = 0; group < 2; ++group) out.push_back({linkRects_[group], &links_[group]});
  for (int i = 0; i < 6; ++i) out.push_back({pointRect(f, i), &points_[i][f.pulses[i]]});
  out.push_back({bandRect(f), &band_});
  return out;
}

QRegion BackdropLayers::show(const AmbientFrame& f) {
  const AmbientFrame before = frame_;
  frame_ = f;
  const QRect all(QPoint(0, 0), f.size);
  if (f.size != before.size || picture_.isNull()) {
    if (f.size.isEmpty()) {
      picture_ = QImage();
      return {};
    }
    rebuild(f.size);
    return all;
  }
  const QRegion moved = movedUnder(before, f);
  underStale_ += moved & all;
  if (f.gridShift != before.gridShift) {
    // The lines' old and new columns and rows, across the whole area.
    auto crossed = [&](const std::array<bool, kCell>& lines, int at) {
      return lines[wrapCell(at - before.gridShift)] || lines[wrapCell(at - f.gridShift)];
    };
    std::vector<int> columns;
    for (int x = 0; x < f.size.width(); ++x) {
      if (crossed(lineColumn_, x)) columns.push_back(x);
    }
    blendGridColumns(columns);
    for (int y = 0; y < f.size.height(); ++y) {
      if (crossed(lineRow_, y)) blendGrid(QRect(0, y, f.size.width(), 1));
    }
    return all;
  }
  QRegion r = moved;
  if (before.scanY != f.scanY) r += scanRegion(before) + scanRegion(f);
  return r & all;
}

void BackdropLayers::blendGrid(const QRect& r) {
  const int shift = frame_.gridShift;
  // The columns of r the vertical lines cross, and their tile columns.
  struct Crossing {
    int at, tileColumn;
  };
  std::vector<Crossing> crossings;
  for (int tx = 0; tx < kCell; ++tx) {
    if (!lineColumn_[tx]) continue;
    for (int x = r.left() + wrapCell(tx + shift - r.left()); x <= r.right(); x += kCell) {
      crossings.push_back({x - r.left(), tx});
    }
  }
  const auto width = static_cast<std::size_t>(r.width());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const QRgb* under = reinterpret_cast<const QRgb*>(under_.constScanLine(y)) + r.left();
    QRgb* out = reinterpret_cast<QRgb*>(picture_.scanLine(y)) + r.left();
    const int ty = wrapCell(y - shift);
    const auto* tile = reinterpret_cast<const QRgb*>(tile_.constScanLine(ty));
    if (lineRow_[ty]) {
      // One colour along the row but where a vertical line crosses it.
      const QRgb line = rowColour_[ty];
      const uint keep = 255 - qAlpha(line);
      for (std::size_t i = 0; i < width; ++i) out[i] = (line + byteMul(under[i], keep)) | 0xff000000;
    } else {
      std::memcpy(out, under, width * sizeof(QRgb));
    }
    for (const Crossing& c : crossings) out[c.at] = over(tile[c.tileColumn], under[c.at]);
  }
}

void BackdropLayers::blendGridColumns(const std::vector<int>& columns) {
  const int shift = frame_.gridShift;
  std::vector<int> tileColumns;
  tileColumns.reserve(columns.size());
  for (const int x : columns) tileColumns.push_back(wrapCell(x - shift));
  for (int y = 0, ty = wrapCell(-shift); y < picture_.height(); ++y, ty = ty + 1 == kCell ? 0 : ty + 1) {
    const auto* under = reinterpret_cast<const QRgb*>(under_.constScanLine(y));
    auto* out = reinterpret_cast<QRgb*>(picture_.scanLine(y));
    const auto* tile = reinterpret_cast<const QRgb*>(tile_.constScanLine(ty));
    for (std::size_t k = 0; k < columns.size(); ++k) out[columns[k]] = over(tile[tileColumns[k]], under[columns[k]]);
  }
}

void BackdropLayers::bringUpToDate(const QRegion& region) {
  if (picture_.isNull()) return;
  const QRegion due = underStale_ & region;
  if (due.isEmpty()) return;
  underStale_ -= due;
  for (int i = 0; i < 6; ++i) point(i, frame_.pulses[i]);
  const std::vector<Layer> parts = layers();
  QPainter p(&under_);
  forEachCopyPiece(due, [&](const QRect& piece) {
    copyRows(under_, base_, piece);
    for (const Layer& layer : parts) {
      const QRect part = layer.at & piece;
      if (!part.isEmpty()) p.drawImage(part.topLeft(), *layer.image, part.translated(-layer.at.topLeft()));
    }
  });
  p.end();
  for (const QRect& r : due) blendGrid(r);
}

void BackdropLayers::paintScanOver(QPainter& p, const QRegion& region) const {
  if (picture_.isNull()) return;
  const QRect at = scanRect(frame_);
  if (!region.boundingRect().intersects(at)) return;
  // The band is lower than the threaded fills' 96 rows.
  for (const QRect& r : region) {
    const QRect part = r & at;
    if (!part.isEmpty()) p.drawImage(part.topLeft(), scan_, part.translated(-at.topLeft()));
  }
}

namespace {

template <typename Draw>
void copyPieces(const QRegion& region, qreal dpr, QPoint origin, Draw&& draw) {
  forEachCopyPiece(region, [&](const QRect& piece) {
    draw(QRectF(piece), QRectF(QPointF(piece.topLeft() - origin) * dpr, QSizeF(piece.size()) * dpr));
  });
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
  layers_.show(ambientFrame(size(), v_));
}

void Backdrop::setValue(qreal v, const QRegion& covered) {
  v_ = v;
  const QRegion shown = layers_.show(ambientFrame(size(), v)) - covered;
  if (!shown.isEmpty()) update(shown);
}

void Backdrop::resizeEvent(QResizeEvent*) { layers_.show(ambientFrame(size(), v_)); }

void Backdrop::paintEvent(QPaintEvent* e) {
  layers_.bringUpToDate(e->region());
  QPainter p(this);
  if (layers_.picture().isNull()) {
    p.fillRect(rect(), Qt::black);
    return;
  }
  // The picture is in the backdrop's own pixels, drawn scaled on a screen
  // of another ratio.
  copyInStripes(p, e->region(), layers_.picture());
  layers_.paintScanOver(p, e->region());
}

}  // namespace orbilune::app::screens::welcome
