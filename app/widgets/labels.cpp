#include "app/widgets/labels.h"

#include "app/widgets/icons.h"

namespace orbilune::app::widgets {

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& colour, Wrap wrap) {
  auto* l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  l->setWordWrap(wrap == Wrap::Yes);
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)));
  return l;
}

QLabel* iconLabel(const QString& icon, const QColor& colour, int size) {
  auto* l = new QLabel;
  l->setFixedSize(size, size);
  l->setPixmap(makeIcon(icon, colour, size).pixmap(size, size));
  l->setStyleSheet(QStringLiteral("background: transparent;"));
  return l;
}

}  // namespace orbilune::app::widgets
