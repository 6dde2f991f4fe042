#pragma once
// Paints a list of box shadows under its widget, reaching past the
// widget's edges the way the glows are meant to.

#include <QGraphicsEffect>

#include "app/core/design_spec.h"

namespace orbilune::app::widgets {

class BoxShadowEffect : public QGraphicsEffect {
  Q_OBJECT
 public:
  using QGraphicsEffect::QGraphicsEffect;

  // box in the widget's coordinates. Room past the edges: the shadows'
  // extent plus `slack` (for a box scaled above 1).
  void setShadows(const core::BoxShadows& shadows, const QRectF& box, qreal radius, qreal slack = 0);
  const core::BoxShadows& shadows() const { return shadows_; }

  QRectF boundingRectFor(const QRectF& rect) const override;

 protected:
  void draw(QPainter* painter) override;

 private:
  core::BoxShadows shadows_;
  QRectF box_;
  qreal radius_ = 0;
  qreal reach_ = 0;
};

}  // namespace orbilune::app::widgets
