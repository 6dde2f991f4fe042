/*
 * Makes plain-text labels coloured by a style sheet, a label that elides its text, and an icon
 * label. ElidedLabel keeps the whole text in full_ and cuts it afresh from there at each resize,
 * so words hidden while it was narrow return when it grows.
 */
#include "app/widgets/labels.h"

#include <QResizeEvent>

#include <algorithm>

#include "app/widgets/icons.h"

namespace orbilune::app::widgets {

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& colour, Wrap wrap) {
  auto* l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  l->setWordWrap(wrap == Wrap::Yes);
  // HexArgb writes the alpha as well, so a half-transparent colour stays so.
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)));
  return l;
}

ElidedLabel::ElidedLabel(const QString& text, const QFont& font, const QColor& colour, int lines, QWidget* parent)
    : QLabel(parent), full_(text), lines_(std::max(lines, 1)) {
  setTextFormat(Qt::PlainText);
  setFont(font);
  setWordWrap(lines_ > 1);
  setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)));
  // The layout gives the width; the text follows it.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setMinimumWidth(10);
  // Caps the height, so a text that wraps into more lines than estimated cannot stretch the
  // layout.
  if (lines_ > 1) setMaximumHeight(lines_ * fontMetrics().lineSpacing() + 2);
  setText(full_);
  setToolTip(full_);
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  const int w = event->size().width();
  // Wrapped lines break at words, so a few lines hold a little less than
  // lines × width.
  const int room = lines_ == 1 ? w : lines_ * w - w / 4;
  // Three lines at a width of 200 get 600 - 50 = 550 px of text; a single line gets the full 200.
  setText(fontMetrics().elidedText(full_, Qt::ElideRight, room));
}

QLabel* iconLabel(const QString& icon, const QColor& colour, int size) {
  auto* l = new QLabel;
  l->setFixedSize(size, size);
  l->setPixmap(makeIcon(icon, colour, size).pixmap(size, size));
  l->setStyleSheet(QStringLiteral("background: transparent;"));
  return l;
}

}  // namespace orbilune::app::widgets
