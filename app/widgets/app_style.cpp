/*
 * Draws the check box indicator itself, leaves other primitives to Fusion, and installs that style
 * with the theme's palette, font and style sheet. The indicator's size comes from pixelMetric, and
 * drawPrimitive scales the tick to the rectangle it is given.
 */
#include "app/widgets/app_style.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include "app/core/app_theme.h"

namespace orbilune::app::widgets {

using core::AppColors;

// QProxyStyle takes ownership of the Fusion style passed to it.
AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight) return 18;
  return QProxyStyle::pixelMetric(metric, option, widget);
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  if (element != PE_IndicatorCheckBox) return QProxyStyle::drawPrimitive(element, option, painter, widget);
  const bool on = option->state & (State_On | State_NoChange);
  const bool enabled = option->state & State_Enabled;
  // The 2 px pen is centred on the path, so an inset of 1 keeps the whole stroke inside the
  // rectangle: 18 px leaves a box of 16.
  const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(box, 4, 4);
  const QColor blue = enabled ? AppColors::primaryBlue : AppColors::strongBorder;
  if (on) {
    painter->fillPath(path, blue);
    painter->strokePath(path, QPen(blue, 2));
    QPen tick(AppColors::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(tick);
    if (option->state & State_NoChange) {
      painter->drawLine(QPointF(box.left() + 4, box.center().y()), QPointF(box.right() - 4, box.center().y()));
    } else {
      // Fractions of the box: for an 18 px indicator at 0,0 the tick runs from (4.52, 9.32)
      // through (7.72, 12.52) to (13.48, 5.8).
      const QPointF pts[] = {{box.left() + box.width() * 0.22, box.top() + box.height() * 0.52},
                             {box.left() + box.width() * 0.42, box.top() + box.height() * 0.72},
                             {box.left() + box.width() * 0.78, box.top() + box.height() * 0.30}};
      painter->drawPolyline(pts, 3);
    }
  } else {
    painter->strokePath(path, QPen(AppColors::border, 2));
  }
  painter->restore();
}

void applyTheme(const core::AppTheme& theme) {
  // The application owns the style from here on and deletes it.
  QApplication::setStyle(new AppStyle);
  QApplication::setPalette(theme.palette);
  QApplication::setFont(theme.text.bodyMedium);
  qApp->setStyleSheet(theme.styleSheet);
}

}  // namespace orbilune::app::widgets
