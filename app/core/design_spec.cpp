/*
 * Makes the preset shadow lists, blends one list into another and measures how far a list reaches.
 * The two glows share one formula scaled by intensity, and blending works shadow by shadow through
 * lerpColor.
 */
#include "app/core/design_spec.h"

#include <algorithm>
#include <cmath>

#include "app/core/app_theme.h"

namespace orbilune::app::core {

namespace {

// Intensity scales opacity, blur and spread together: 0.5 gives one shadow of opacity 0.2, blur 8
// and spread 0.5, and a wider one of 0.1, 16 and 1.
BoxShadows glow(const QColor& colour, qreal i) {
  return {
      BoxShadow{withOpacity(colour, 0.4 * i), {0, 0}, 16 * i, i},
      BoxShadow{withOpacity(colour, 0.2 * i), {0, 0}, 32 * i, 2 * i},
  };
}

BoxShadow transparentLike(const BoxShadow& s) { return BoxShadow{withOpacity(s.color, 0), s.offset, 0, 0}; }

}  // namespace

QColor withOpacity(QColor c, qreal opacity) {
  // Clamped because a glow intensity above 2.5 would push the opacity past 1.
  c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
  return c;
}

QColor lerpColor(const QColor& a, const QColor& b, qreal t) {
  auto mix = [t](float x, float y) { return static_cast<float>(x + (y - x) * t); };
  QColor c;
  c.setRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
            mix(a.alphaF(), b.alphaF()));
  return c;
}

qreal BoxShadow::extent() const {
  // Three sigmas cover nearly all of a Gaussian. For cardShadow this is 0 + 3 * 5.12 + 4, about
  // 19.4 px.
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
    // n is the larger size, so an index past the end of one list is valid in the other.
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

}  // namespace orbilune::app::core
