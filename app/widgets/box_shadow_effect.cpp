/*
 * Keeps the shadows, box and radius for a widget's effect, and repaints only when one of them or
 * the room they need changes.
 */
#include "app/widgets/box_shadow_effect.h"

#include <QPainter>

#include <cmath>

#include "app/widgets/shadow_painter.h"

namespace orbilune::app::widgets {

void BoxShadowEffect::setShadows(const core::BoxShadows& shadows, const QRectF& box, qreal radius, qreal slack) {
  const qreal reach = std::ceil(core::shadowsExtent(shadows) + slack);
  if (shadows == shadows_ && box == box_ && radius == radius_ && reach == reach_) return;
  const bool grows = reach != reach_;
  shadows_ = shadows;
  box_ = box;
  radius_ = radius;
  reach_ = reach;
  // Runs for a smaller reach as well as a larger one, and after reach_ is stored, because
  // boundingRectFor reads it.
  if (grows) updateBoundingRect();
  update();
}

QRectF BoxShadowEffect::boundingRectFor(const QRectF& rect) const {
  return rect.adjusted(-reach_, -reach_, reach_, reach_);
}

void BoxShadowEffect::draw(QPainter* painter) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  paintShadows(*painter, box_, radius_, shadows_);
  painter->restore();
  drawSource(painter);
}

}  // namespace orbilune::app::widgets
