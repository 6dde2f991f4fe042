#pragma once
// Paints lists of box shadows. A blur is costly (a full pass over an image
// per shadow), while the controls repaint the same few lists at the same
// few sizes over and over, so each (size, corner radius, list) is rendered
// once into an image and drawn from the cache afterwards.

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QPoint>
#include <QRectF>

#include "app/core/design_spec.h"

class QPainter;

namespace orbilune::app::widgets {

class ShadowCache {
 public:
  static constexpr qsizetype kDefaultBudgetBytes = 8 * 1024 * 1024;

  explicit ShadowCache(qsizetype budgetBytes = kDefaultBudgetBytes);

  // The cache the app paints through; GUI thread only.
  static ShadowCache& shared();

  // Paints each shadow of the list, first at the bottom, for a box of
  // corner radius `radius`: the box moved by the offset, grown by the
  // spread, blurred.
  void paint(QPainter& painter, const QRectF& box, qreal radius, const core::BoxShadows& shadows);

  // How many lists were rendered (and blurred) rather than drawn from the
  // cache.
  int renders() const { return renders_; }
  int entries() const { return static_cast<int>(images_.count()); }
  void clear() { images_.clear(); }

 private:
  struct Rendered {
    QImage image;
    QPoint origin;  // of the image, from the box's whole-pixel corner
  };

  QCache<QByteArray, Rendered> images_;
  int renders_ = 0;
};

// Through the shared cache.
void paintShadows(QPainter& painter, const QRectF& box, qreal radius, const core::BoxShadows& shadows);

}  // namespace orbilune::app::widgets
