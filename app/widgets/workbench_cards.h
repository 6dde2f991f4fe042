#pragma once
// The workbench pages' cards and marks: the pill badge, the form panel (a
// bordered section with a heading), the action card with up to three
// actions, and the hero card with one large figure. Every text shows as
// plain text: they carry names and texts from the server.

#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QLabel;
class QPainter;
class QPushButton;
class QRectF;
class QVBoxLayout;

namespace orbilune::app::widgets {

// Small semi-bold text in `color` on a fill of it at 12 % with a border at
// 20 %, in a pill.
class Badge : public QWidget {
  Q_OBJECT
 public:
  Badge(const QString& label, const QColor& color, QWidget* parent = nullptr);
  QString label() const { return label_; }
  QColor color() const { return color_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // For painted cards: the badge's size and the badge drawn in a box.
  static QFont font();
  static QSizeF sizeFor(const QString& label);
  static void paint(QPainter& painter, const QRectF& box, const QString& label, const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_;
  QColor color_;
};

// A bordered panel: the bold title, the description, then the children.
class FormPanel : public QFrame {
  Q_OBJECT
 public:
  FormPanel(const QString& title, const QString& description, const std::vector<QWidget*>& children = {},
            QWidget* parent = nullptr);
  void addChild(QWidget* child);
  // For a panel whose heading follows the page's state.
  void setTitle(const QString& title);
  void setDescription(const QString& description);
  QString title() const;

 private:
  QVBoxLayout* column_;
  QLabel* title_;
  QLabel* description_;
};

struct CardAction {
  QString label;
  std::function<void()> onPressed;
  QString icon;
  // Shown only with both a label and a handler.
  bool complete() const { return !label.isEmpty() && static_cast<bool>(onPressed); }
};

// Which of the card's actions show, by their place (0, 1, 2), in order.
std::vector<int> shownCardActions(const std::array<CardAction, 3>& actions);

// A card: an icon on a tinted tile, the title with a badge, a paragraph,
// and a wrapping row of up to three text buttons with icons (the third
// always with the copy icon); no row when no action is complete.
class ConnectorInfoCard : public QFrame {
  Q_OBJECT
 public:
  struct Params {
    QString title;
    QString body;
    QString icon;
    QColor color;
    QString statusLabel;
    CardAction primary;
    CardAction secondary;
    CardAction tertiary;
  };
  explicit ConnectorInfoCard(Params params, QWidget* parent = nullptr);
  // The buttons shown, in order.
  const std::vector<QPushButton*>& actionButtons() const { return buttons_; }

 private:
  std::vector<QPushButton*> buttons_;
};

// A card whose background runs from the surface to `color` at 8 %: the
// caption, a very large bold headline in `color`, the message.
class SummaryHeroCard : public QFrame {
  Q_OBJECT
 public:
  SummaryHeroCard(const QString& caption, const QString& headline, const QString& message, const QColor& color,
                  QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
};

}  // namespace orbilune::app::widgets
