#include "app/widgets/shadow_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace orbilune::app::widgets {

namespace {

// Three box blurs in a row approximate a Gaussian of the given sigma.
std::array<int, 3> boxRadii(qreal sigma) {
  const qreal ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int lower = static_cast<int>(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  const qreal m = std::round((12 * sigma * sigma - 3.0 * lower * lower - 4.0 * 3 * lower - 3 * 3) /
                             (-4.0 * lower - 4));
  std::array<int, 3> r{};
  for (int i = 0; i < 3; ++i) r[i] = ((i < m ? lower : upper) - 1) / 2;
  return r;
}

void boxBlurLine(const uchar* in, uchar* out, int n, int stride, int radius) {
  if (radius <= 0) {
    for (int i = 0; i < n; ++i) out[i * stride] = in[i * stride];
    return;
  }
  const int window = 2 * radius + 1;
  int sum = 0;
  auto at = [&](int i) { return i < 0 || i >= n ? 0 : in[i * stride]; };
  for (int i = -radius; i <= radius; ++i) sum += at(i);
  for (int i = 0; i < n; ++i) {
    out[i * stride] = static_cast<uchar>((sum + window / 2) / window);
    sum += at(i + radius + 1) - at(i - radius);
  }
}

void blurAlpha(QImage& mask, qreal sigma) {
  const int w = mask.width(), h = mask.height();
  const qsizetype bpl = mask.bytesPerLine();
  std::vector<uchar> tmp(static_cast<size_t>(bpl) * h);
  for (int r : boxRadii(sigma)) {
    uchar* bits = mask.bits();
    for (int y = 0; y < h; ++y) boxBlurLine(bits + y * bpl, tmp.data() + y * bpl, w, 1, r);
    for (int x = 0; x < w; ++x) boxBlurLine(tmp.data() + x, bits + x, h, static_cast<int>(bpl), r);
  }
}

// The shapes of the shadows that show, for a box at `box`.
struct Shape {
  const core::BoxShadow* shadow;
  QRectF rect;
  qreal radius;
  QRect outer;  // with room for the blur
};

std::vector<Shape> shapesOf(const QRectF& box, qreal radius, const core::BoxShadows& shadows) {
  std::vector<Shape> out;
  for (const core::BoxShadow& s : shadows) {
    if (s.color.alpha() == 0) continue;
    const QRectF rect = box.translated(s.offset).adjusted(-s.spreadRadius, -s.spreadRadius, s.spreadRadius,
                                                           s.spreadRadius);
    if (rect.isEmpty()) continue;
    const qreal sigma = s.sigma();
    const int margin = sigma > 0 ? static_cast<int>(std::ceil(3 * sigma)) + 1 : 1;
    out.push_back(Shape{&s, rect, std::max<qreal>(0, radius + s.spreadRadius),
                        rect.toAlignedRect().adjusted(-margin, -margin, margin, margin)});
  }
  return out;
}

// Draws one shadow into `into`, whose top-left corner is `at` in the
// shapes' coordinates.
void renderShadow(QImage& into, const QPoint& at, const Shape& shape) {
  QPainterPath path;
  const qreal sigma = shape.shadow->sigma();
  if (sigma <= 0) {
    QPainter p(&into);
    p.setRenderHint(QPainter::Antialiasing);
    path.addRoundedRect(shape.rect.translated(-at), shape.radius, shape.radius);
    p.fillPath(path, shape.shadow->color);
    return;
  }
  // The shape into an alpha mask, blurred, then tinted with the colour.
  QImage mask(shape.outer.size(), QImage::Format_Alpha8);
  mask.fill(0);
  {
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    path.addRoundedRect(shape.rect.translated(-shape.outer.topLeft()), shape.radius, shape.radius);
    p.fillPath(path, Qt::black);
  }
  blurAlpha(mask, sigma);
  QImage tinted(shape.outer.size(), QImage::Format_ARGB32_Premultiplied);
  tinted.fill(Qt::transparent);
  {
    QPainter p(&tinted);
    p.drawImage(0, 0, mask);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(tinted.rect(), shape.shadow->color);
  }
  QPainter p(&into);
  p.drawImage(shape.outer.topLeft() - at, tinted);
}

template <class T>
void append(QByteArray& key, T value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Positions are kept to 1/64 px, so a box a hair off its last place still
// hits the cache.
double quantized(qreal v) { return std::round(v * 64) / 64; }

}  // namespace

ShadowCache::ShadowCache(qsizetype budgetBytes) : images_(budgetBytes) {}

ShadowCache& ShadowCache::shared() {
  static ShadowCache cache;
  return cache;
}

void ShadowCache::paint(QPainter& painter, const QRectF& box, qreal radius, const core::BoxShadows& shadows) {
  // Rendered for the box at its sub-pixel place inside its whole-pixel
  // corner, so an image drawn at another whole-pixel place is the same.
  const QPointF corner(std::floor(box.x()), std::floor(box.y()));
  const QRectF local(quantized(box.x() - corner.x()), quantized(box.y() - corner.y()), quantized(box.width()),
                     quantized(box.height()));
  QByteArray key;
  key.reserve(64 + shadows.size() * 48);
  for (double v : {local.x(), local.y(), local.width(), local.height(), quantized(radius)}) append(key, v);
  for (const core::BoxShadow& s : shadows) {
    append(key, s.color.rgba64());
    for (double v : {s.offset.x(), s.offset.y(), s.blurRadius, s.spreadRadius}) append(key, v);
  }

  Rendered* rendered = images_.object(key);
  if (!rendered) {
    const std::vector<Shape> shapes = shapesOf(local, radius, shadows);
    if (shapes.empty()) return;
    QRect bounds;
    for (const Shape& s : shapes) bounds |= s.outer;
    auto made = std::make_unique<Rendered>();
    made->image = QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    made->image.fill(Qt::transparent);
    made->origin = bounds.topLeft();
    for (const Shape& s : shapes) renderShadow(made->image, bounds.topLeft(), s);
    ++renders_;
    const qsizetype cost = std::max<qsizetype>(1, made->image.sizeInBytes());
    rendered = made.get();
    // An image larger than the whole budget is drawn once and not kept.
    if (cost > images_.maxCost()) {
      painter.drawImage(corner + made->origin, made->image);
      return;
    }
    images_.insert(key, made.release(), cost);
  }
  painter.drawImage(corner + rendered->origin, rendered->image);
}

void paintShadows(QPainter& painter, const QRectF& box, qreal radius, const core::BoxShadows& shadows) {
  ShadowCache::shared().paint(painter, box, radius, shadows);
}

}  // namespace orbilune::app::widgets
