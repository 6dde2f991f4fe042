#pragma once
// The app's one icon source: the Material Icons font, reached by glyph
// name through a table, so every control names its icons the same way.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QPainter;
class QRectF;

namespace orbilune::app::widgets {

// The glyph of a name ("psychology", "chat_bubble_outline", ...); a null
// character for a name the table does not hold.
QChar iconGlyph(const QString& name);
// The names the table holds, sorted.
QStringList iconNames();
// The icon font at a pixel size.
QFont iconFont(qreal pixelSize);
// Whether the icon font is installed (without it icons paint nothing).
bool iconFontAvailable();

// Paints the named glyph centred in box at a pixel size and colour.
void paintIcon(QPainter& painter, const QRectF& box, const QString& name, const QColor& colour, qreal pixelSize);
// The glyph as a QIcon for stock widgets (actions, tool buttons).
QIcon makeIcon(const QString& name, const QColor& colour, int pixelSize = 18);

}  // namespace orbilune::app::widgets
