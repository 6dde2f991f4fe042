#pragma once
// The app's one look: a dark theme with a blue primary colour and a violet
// accent. Every size is in logical pixels.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

namespace orbilune::app::core {

// The palette; screens take their colours from here.
struct AppColors {
  static inline const QColor background{0x09, 0x09, 0x0B};
  static inline const QColor surface{0x18, 0x18, 0x1B};
  static inline const QColor raisedSurface{0x1D, 0x1D, 0x23};
  static inline const QColor border{0x27, 0x27, 0x2A};
  static inline const QColor strongBorder{0x3F, 0x3F, 0x46};
  static inline const QColor primaryText{0xFA, 0xFA, 0xFA};
  static inline const QColor secondaryText{0xA1, 0xA1, 0xAA};
  static inline const QColor mutedText{0x52, 0x52, 0x5B};
  static inline const QColor primaryBlue{0x3B, 0x82, 0xF6};
  static inline const QColor pressedBlue{0x1D, 0x4E, 0xD8};
  static inline const QColor deepBlue{0x25, 0x63, 0xEB};
  static inline const QColor accentViolet{0x8B, 0x5C, 0xF6};
  static inline const QColor pressedViolet{0x7C, 0x3A, 0xED};
  static inline const QColor errorRed{0xEF, 0x44, 0x44};
  static inline const QColor pressedRed{0xDC, 0x26, 0x26};
  static inline const QColor shadowBase{0x2D, 0x2D, 0x35};
  static inline const QColor white{0xFF, 0xFF, 0xFF};
  // Snack bars that report an outcome.
  static inline const QColor successGreen{0x16, 0xA3, 0x4A};
  // Marks, badges and notices that ask for attention or report readiness.
  static inline const QColor warningAmber{0xF5, 0x9E, 0x0B};
  static inline const QColor readyGreen{0x10, 0xB9, 0x81};
};

// The fifteen text styles (pixel sizes, weights, letter spacing).
struct TextStyles {
  QFont displayLarge, displayMedium, displaySmall;
  QFont headlineLarge, headlineMedium, headlineSmall;
  QFont titleLarge, titleMedium, titleSmall;
  QFont bodyLarge, bodyMedium, bodySmall;
  QFont labelLarge, labelMedium, labelSmall;
  bool operator==(const TextStyles&) const = default;
};

// A font of the app's family at a pixel size and weight (CSS numbers,
// 400 normal), with absolute letter spacing when it is not 0.
QFont appFont(int pixelSize, int weight = 400, qreal letterSpacing = 0);

class AppTheme {
 public:
  // Built anew on each call; two calls give equal themes.
  static AppTheme dark();

  QPalette palette;
  QString styleSheet;
  TextStyles text;
  QFont appBarTitle;  // 18 px, weight 600, not centred
  QFont toolTip;      // 12 px

  bool operator==(const AppTheme&) const = default;
  // widgets::applyTheme puts it on the running application.
};

}  // namespace orbilune::app::core
