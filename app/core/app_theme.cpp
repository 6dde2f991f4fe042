/*
 * Builds the dark theme as one value: a palette, a style sheet and the fonts. AppTheme::dark fills
 * these from AppColors and appFont, so a colour changed there reaches both palette and sheet. The
 * sheet covers the widgets it names, while the palette serves what is painted from colour roles.
 * Nothing is cached or applied to the application here; the caller gets a theme of its own.
 */
#include "app/core/app_theme.h"

#include <QStringList>

namespace orbilune::app::core {

namespace {

// Gives the #RRGGBB form; for primaryBlue that is #3B82F6. Alpha is dropped, so a translucent
// AppColors entry would come out solid in the sheet.
QString hex(const QColor& c) { return c.name(QColor::HexRgb).toUpper(); }

QPalette darkPalette() {
  using C = AppColors;
  QPalette p;
  // Sets each role in all three groups, so that no role named here is left at Qt's default colour
  // in one of them. The disabled overrides have to stay after the loop, or it would overwrite
  // them.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(g, QPalette::Window, C::background);
    p.setColor(g, QPalette::WindowText, C::primaryText);
    p.setColor(g, QPalette::Base, C::surface);
    p.setColor(g, QPalette::AlternateBase, C::raisedSurface);
    p.setColor(g, QPalette::ToolTipBase, C::raisedSurface);
    p.setColor(g, QPalette::ToolTipText, C::primaryText);
    p.setColor(g, QPalette::PlaceholderText, C::mutedText);
    p.setColor(g, QPalette::Text, C::primaryText);
    p.setColor(g, QPalette::Button, C::surface);
    p.setColor(g, QPalette::ButtonText, C::primaryText);
    p.setColor(g, QPalette::BrightText, C::white);
    p.setColor(g, QPalette::Highlight, C::primaryBlue);
    p.setColor(g, QPalette::HighlightedText, C::white);
    p.setColor(g, QPalette::Link, C::primaryBlue);
    p.setColor(g, QPalette::LinkVisited, C::accentViolet);
    // These roles serve bevels and frames. Light (0x3F) is brighter than Button (0x18) and Dark
    // (0x09) is darker, which is the order styles expect of them.
    p.setColor(g, QPalette::Light, C::strongBorder);
    p.setColor(g, QPalette::Midlight, C::border);
    p.setColor(g, QPalette::Mid, C::border);
    p.setColor(g, QPalette::Dark, C::background);
    p.setColor(g, QPalette::Shadow, C::background);
  }
  p.setColor(QPalette::Disabled, QPalette::Text, C::mutedText);
  p.setColor(QPalette::Disabled, QPalette::WindowText, C::mutedText);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, C::mutedText);
  // With the muted label colour above, this is the same pair the sheet sets for
  // QPushButton:disabled; change both together.
  p.setColor(QPalette::Disabled, QPalette::Button, C::strongBorder);
  return p;
}

// One sheet for the stock widgets. Field padding is 14 px by 16 px; the
// focused field's 2 px border takes one pixel of that so its text stays put.
QString darkStyleSheet() {
  using C = AppColors;
  // A plain button has 12 px by 20 px padding and no border, the outlined one 11 by 19 plus 1 px,
  // so both take the same room. The error rule follows the focus rule with equal specificity, so a
  // focused field in error gets the 1 px red border and needs the 14 by 16 padding back. The
  // selectors on variant, error, card and themed read widget properties; a property changed after
  // the widget was polished needs a repolish to show.
  QString s = QStringLiteral(R"(
QWidget { color: %primaryText; }
QMainWindow, QDialog { background: %background; }

QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox, QComboBox {
  background: %surface; color: %primaryText; border: 1px solid %border; border-radius: 12px;
  padding: 14px 16px; selection-background-color: %primaryBlue; selection-color: %white;
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QAbstractSpinBox:focus, QComboBox:focus {
  border: 2px solid %primaryBlue; padding: 13px 15px;
}
QLineEdit[error="true"], QTextEdit[error="true"], QPlainTextEdit[error="true"],
QAbstractSpinBox[error="true"], QComboBox[error="true"] {
  border: 1px solid %errorRed; padding: 14px 16px;
}
QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled { color: %mutedText; }
QComboBox::drop-down { border: none; width: 24px; }
QComboBox QAbstractItemView {
  background: %surface; border: 1px solid %border; selection-background-color: %raisedSurface;
}

QPushButton {
  background: %primaryBlue; color: %white; border: none; border-radius: 12px;
  padding: 12px 20px; min-height: 16px; font-weight: 500;
}
QPushButton:pressed { background: %pressedBlue; }
QPushButton:disabled { background: %strongBorder; color: %mutedText; }
QPushButton[variant="outlined"] {
  background: transparent; color: %primaryBlue; border: 1px solid %primaryBlue; padding: 11px 19px;
}
QPushButton[variant="outlined"]:pressed { background: %border; }
QPushButton[variant="text"] { background: transparent; color: %primaryBlue; padding: 8px 16px; min-height: 0; }
QPushButton[variant="text"]:pressed { background: %border; }
QPushButton[variant="chip"] {
  background: %raisedSurface; color: %primaryText; border: 1px solid %border; border-radius: 8px;
  padding: 6px 12px; min-height: 0; font-weight: 400;
}
QPushButton[variant="chip"]:pressed { background: %border; }
QPushButton[variant="chip"]:focus, QPushButton[variant="text"]:focus { border: 1px solid %primaryBlue; }
QToolButton { background: transparent; color: %secondaryText; border: none; border-radius: 8px; padding: 4px; }
QToolButton:hover { background: %raisedSurface; }
QToolButton:pressed { background: %border; }

QFrame[frameShape="4"], QFrame[frameShape="5"] { background: %border; border: none; max-height: 1px; }
QFrame[card="true"] { background: %surface; border: 1px solid %border; border-radius: 16px; }

QCheckBox { spacing: 8px; }

QToolTip {
  background: %raisedSurface; color: %primaryText; border: 1px solid %border; border-radius: 8px;
  padding: 4px 8px; font-size: 12px;
}

QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; }
QScrollBar::handle { background: %border; border-radius: 4px; min-height: 24px; min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

QProgressBar { background: %border; border: none; border-radius: 2px; max-height: 4px; color: transparent; }
QProgressBar::chunk { background: %primaryBlue; border-radius: 2px; }

QDialog[themed="true"], QMessageBox { background: %surface; border: 1px solid %border; border-radius: 20px; }
QMenu {
  background: %surface; color: %primaryText; border: 1px solid %border; border-radius: 12px; padding: 6px;
}
QMenu::item { padding: 8px 16px; border-radius: 8px; }
QMenu::item:selected { background: %raisedSurface; }
QMenu::separator { height: 1px; background: %border; margin: 4px 0; }

QToolBar, QWidget#appBar { background: %surface; border: none; }
QLabel#appBarTitle { color: %primaryText; font-size: 18px; font-weight: 600; }
)");
  const std::pair<const char*, QColor> names[] = {
      {"%background", C::background},   {"%surface", C::surface},
      {"%raisedSurface", C::raisedSurface}, {"%strongBorder", C::strongBorder},
      {"%border", C::border},           {"%primaryText", C::primaryText},
      {"%secondaryText", C::secondaryText}, {"%mutedText", C::mutedText},
      {"%primaryBlue", C::primaryBlue}, {"%pressedBlue", C::pressedBlue},
      {"%errorRed", C::errorRed},       {"%white", C::white},
  };
  // A placeholder without an entry in names would stay in the sheet as text. The match is
  // case-sensitive and no name begins another one, so the order of entries does not matter; a new
  // name such as %borderSoft would have to come before %border.
  for (const auto& [name, colour] : names) s.replace(QLatin1String(name), hex(colour));
  return s;
}

}  // namespace

QFont appFont(int pixelSize, int weight, qreal letterSpacing) {
  QFont f;
  // Qt tries the families in this order and turns to later ones for characters the earlier ones
  // lack.
  f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans"),
                 QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")});
  f.setPixelSize(pixelSize);
  // The cast needs no conversion table because QFont::Weight uses the CSS numbers, 400 for Normal
  // and 700 for Bold.
  f.setWeight(static_cast<QFont::Weight>(weight));
  if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

AppTheme AppTheme::dark() {
  AppTheme t;
  t.palette = darkPalette();
  t.styleSheet = darkStyleSheet();
  // Designated initialisers have to follow the order of the members in TextStyles, so a style
  // added there goes in at the same place here.
  t.text = TextStyles{
      .displayLarge = appFont(32, 700, -0.5),
      .displayMedium = appFont(28, 700, -0.5),
      .displaySmall = appFont(24, 700, -0.25),
      .headlineLarge = appFont(22, 600),
      .headlineMedium = appFont(20, 600),
      .headlineSmall = appFont(18, 600),
      .titleLarge = appFont(16, 600),
      .titleMedium = appFont(14, 500),
      .titleSmall = appFont(12, 500),
      .bodyLarge = appFont(16),
      .bodyMedium = appFont(14),
      .bodySmall = appFont(12),
      .labelLarge = appFont(14, 500),
      .labelMedium = appFont(12),
      .labelSmall = appFont(10),
  };
  t.appBarTitle = appFont(18, 600);
  t.toolTip = appFont(12);
  return t;
}

}  // namespace orbilune::app::core
