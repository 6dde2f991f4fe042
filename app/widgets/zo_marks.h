#pragma once
// Stateless marks: the status tag, the empty-list placeholder and the
// logo. A status tag is a small coloured label: the text in its colour on a
// faint fill of the same colour.

#include <QColor>
#include <QWidget>

namespace orbilune::app::widgets {

class ZoStatusTag : public QWidget {
  Q_OBJECT
 public:
  ZoStatusTag(const QString& text, const QColor& color, QWidget* parent = nullptr);
  QString text() const { return text_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor color_;
};

// A column, centred: the icon in a 72 px raised circle, then the title.
class ZoEmptyState : public QWidget {
  Q_OBJECT
 public:
  ZoEmptyState(const QString& icon, const QString& title, QWidget* parent = nullptr);
  QString title() const { return title_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString icon_;
  QString title_;
};

// The empty chat's placeholder.
ZoEmptyState* makeEmptyChatState(QWidget* parent = nullptr);

// The logo mark: a blue rounded square with a glow and the white
// "psychology" glyph.
class ZoLogo : public QWidget {
  Q_OBJECT
 public:
  explicit ZoLogo(qreal size = 40, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal side_;
};

}  // namespace orbilune::app::widgets
