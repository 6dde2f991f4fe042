#include "app/core/design_spec.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "app/core/app_theme.h"

namespace orbilune::app::core {

namespace {

QColor withOpacity(QColor c, qreal opacity) {
  c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
  return c;
}

BoxShadows glow(const QColor& colour, qreal i) {
  return {
      BoxShadow{withOpacity(colour, 0.4 * i), {0, 0}, 16 * i, i},
      BoxShadow{withOpacity(colour, 0.2 * i), {0, 0}, 32 * i, 2 * i},
  };
}

BoxShadow transparentLike(const BoxShadow& s) { return BoxShadow{withOpacity(s.color, 0), s.offset, 0, 0}; }

QColor lerpColor(const QColor& a, const QColor& b, qreal t) {
  auto mix = [t](float x, float y) { return static_cast<float>(x + (y - x) * t); };
  QColor c;
  c.setRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
            mix(a.alphaF(), b.alphaF()));
  return c;
}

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

}  // namespace

qreal BoxShadow::extent() const {
  return spreadRadius + 3 * sigma() + std::max(std::abs(offset.x()), std::abs(offset.y()));
}

qreal shadowsExtent(const BoxShadows& shadows) {
  qreal e = 0;
  for (const BoxShadow& s : shadows) e = std::max(e, s.extent());
  return e;
}

BoxShadows lerpShadows(const BoxShadows& a, const BoxShadows& b, qreal t) {
  BoxShadows out;
  const qsizetype n = std::max(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const BoxShadow from = i < a.size() ? a[i] : transparentLike(b[i]);
    const BoxShadow to = i < b.size() ? b[i] : transparentLike(a[i]);
    out.push_back(BoxShadow{lerpColor(from.color, to.color, t), from.offset + (to.offset - from.offset) * t,
                            from.blurRadius + (to.blurRadius - from.blurRadius) * t,
                            from.spreadRadius + (to.spreadRadius - from.spreadRadius) * t});
  }
  return out;
}

BoxShadows DesignSpec::cardShadow() { return {BoxShadow{withOpacity(AppColors::shadowBase, 0.15), {0, 4}, 8, 0}}; }

BoxShadows DesignSpec::glowPrimary(qreal intensity) { return glow(AppColors::primaryBlue, intensity); }

BoxShadows DesignSpec::glowAccent(qreal intensity) { return glow(AppColors::accentViolet, intensity); }

BoxShadows DesignSpec::glowError() { return {BoxShadow{withOpacity(AppColors::errorRed, 0.16), {0, 0}, 4.8, 0.4}}; }

void DesignSpec::paintShadows(QPainter& painter, const QRectF& box, qreal radius, const BoxShadows& shadows) {
  for (const BoxShadow& s : shadows) {
    if (s.color.alpha() == 0) continue;
    const QRectF shape = box.translated(s.offset).adjusted(-s.spreadRadius, -s.spreadRadius, s.spreadRadius,
                                                            s.spreadRadius);
    if (shape.isEmpty()) continue;
    const qreal r = std::max<qreal>(0, radius + s.spreadRadius);
    const qreal sigma = s.sigma();
    if (sigma <= 0) {
      QPainterPath path;
      path.addRoundedRect(shape, r, r);
      painter.fillPath(path, s.color);
      continue;
    }
    // Draw the shape into an alpha mask with room for the blur, blur it,
    // then tint it with the shadow's colour.
    const int margin = static_cast<int>(std::ceil(3 * sigma)) + 1;
    const QRect outer = shape.toAlignedRect().adjusted(-margin, -margin, margin, margin);
    QImage mask(outer.size(), QImage::Format_Alpha8);
    mask.fill(0);
    {
      QPainter p(&mask);
      p.setRenderHint(QPainter::Antialiasing);
      QPainterPath path;
      path.addRoundedRect(shape.translated(-outer.topLeft()), r, r);
      p.fillPath(path, Qt::black);
    }
    blurAlpha(mask, sigma);
    QImage tinted(outer.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
      QPainter p(&tinted);
      p.drawImage(0, 0, mask);
      p.setCompositionMode(QPainter::CompositionMode_SourceIn);
      p.fillRect(tinted.rect(), s.color);
    }
    painter.drawImage(outer.topLeft(), tinted);
  }
}

}  // namespace orbilune::app::core
