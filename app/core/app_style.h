#pragma once
// Fusion with the app's check boxes: radius 4, a 2 px border in the border
// colour, filled blue with a white tick when checked. (A style sheet cannot
// draw the tick without an image file.)

#include <QProxyStyle>

namespace orbilune::app::core {

class AppStyle : public QProxyStyle {
  Q_OBJECT
 public:
  AppStyle();
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
};

}  // namespace orbilune::app::core
