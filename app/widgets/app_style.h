#pragma once
// The app's Qt style and how the theme reaches the running application.
// Fusion with the app's check boxes: radius 4, a 2 px border in the border
// colour, filled blue with a white tick when checked. (A style sheet cannot
// draw the tick without an image file.)

#include <QProxyStyle>

namespace orbilune::app::core {
class AppTheme;
}

namespace orbilune::app::widgets {

class AppStyle : public QProxyStyle {
  Q_OBJECT
 public:
  AppStyle();
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
};

// Sets the style (Fusion underneath: the native Windows styles ignore many
// palette roles and parts of style sheets), the theme's palette, style sheet
// and body font on the running application.
void applyTheme(const core::AppTheme& theme);

}  // namespace orbilune::app::widgets
