#pragma once
// Labels for text that may come from the server, a file or the user: shown
// as plain text, never read as markup, in a colour set through a style
// sheet (the app's sheet sets label colours, so a palette would not show).

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

namespace orbilune::app::widgets {

enum class Wrap { No, Yes };

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& colour, Wrap wrap = Wrap::No);

// An icon of the app's icon font as a fixed-size label.
QLabel* iconLabel(const QString& icon, const QColor& colour, int size);

}  // namespace orbilune::app::widgets
