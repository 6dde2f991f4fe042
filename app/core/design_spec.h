#pragma once
// Shadows and glows under cards, buttons and logos, as lists of box
// shadows (Qt's drop-shadow effect carries only one); widgets::paintShadows
// draws a list.

#include <QColor>
#include <QList>
#include <QPointF>

namespace orbilune::app::core {

struct BoxShadow {
  QColor color;
  QPointF offset;
  qreal blurRadius = 0;
  qreal spreadRadius = 0;

  // The Gaussian sigma of the blur radius, as the toolkit the radii come
  // from converts it; 0 for no blur.
  qreal sigma() const { return blurRadius > 0 ? 0.57735 * blurRadius + 0.5 : 0; }
  // How far the shadow reaches past its box on any side.
  qreal extent() const;
  bool operator==(const BoxShadow&) const = default;
};

using BoxShadows = QList<BoxShadow>;

// The colour at an opacity from 0 to 1.
QColor withOpacity(QColor c, qreal opacity);
// Step t (0..1) from colour a to colour b, alpha included.
QColor lerpColor(const QColor& a, const QColor& b, qreal t);

// Step t (0..1) from a to b; a shadow missing on one side grows from or
// fades to a transparent one of no size.
BoxShadows lerpShadows(const BoxShadows& a, const BoxShadows& b, qreal t);
// The largest extent of a list.
qreal shadowsExtent(const BoxShadows& shadows);

class DesignSpec {
 public:
  static BoxShadows cardShadow();
  static BoxShadows glowPrimary(qreal intensity);
  static BoxShadows glowAccent(qreal intensity);
  static BoxShadows glowError();
};

}  // namespace orbilune::app::core
