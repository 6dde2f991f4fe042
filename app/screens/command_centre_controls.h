#pragma once
// The small painted controls of the task command centre family (the task
// command centre and the account trusteeship pages): a dark box style with
// one soft shadow, panels and their header band, titles, tone pills, thin
// progress bars and the grid backdrop. They live in `cc` because the
// console has controls of the same names that look different.

#include <QColor>
#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

class QBoxLayout;
class QLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace orbilune::app::screens::cc {

// The tones of the family's status texts, figures and bars.
namespace tone {
inline const QColor amber{0xF4, 0xB7, 0x40};
inline const QColor red{0xFF, 0x68, 0x74};
inline const QColor green{0x55, 0xDF, 0x91};
inline const QColor blue{0x76, 0xA7, 0xFF};
inline const QColor violet{0xB5, 0x8C, 0xFF};
inline const QColor cyan{0x38, 0xD7, 0xE8};
inline const QColor light{0xF2, 0xF7, 0xFB};
inline const QColor secondary{0x91, 0xA1, 0xAD};
inline const QColor faint{0x60, 0x70, 0x7C};
inline const QColor page{0x07, 0x09, 0x0D};
}  // namespace tone

QColor withAlpha(QColor colour, int alpha);

// The box of every panel and tile: corners of 14, a 1 px border, a fill and
// one soft shadow that the box's parent paints under it.
struct BoxStyle {
  QColor border{0xA3, 0xBC, 0xD1, 41};
  QColor fill{0x10, 0x14, 0x1B, 230};
  static BoxStyle tile() { return {QColor(255, 255, 255, 18), QColor(255, 255, 255, 6)}; }
  // Fill and border as tints of one colour.
  static BoxStyle tinted(const QColor& colour, int fillAlpha, int borderAlpha) {
    return {withAlpha(colour, borderAlpha), withAlpha(colour, fillAlpha)};
  }
};

// A widget drawn as a box. It also paints the shadows of the boxes inside it
// (down to the next box), so a shadow lies over its parent's fill.
class Box : public QWidget {
 public:
  static constexpr qreal kRadius = 14;
  explicit Box(BoxStyle style = {}, QWidget* parent = nullptr);
  const BoxStyle& style() const { return style_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  BoxStyle style_;
};

// Paints the shadows of the boxes under `root` (not inside them). A box
// inside a scroll area casts its shadow only within the area's height, as
// far as its content shows.
void paintChildShadows(QWidget* root, class QPainter& painter);

// A full-width box around content with an inner margin; a fixed height when
// one is given.
class Panel : public Box {
 public:
  explicit Panel(int margin, int height = 0, QWidget* parent = nullptr);
  QBoxLayout* content() const { return content_; }

 private:
  QBoxLayout* content_;
};

// A rounded tint with no shadow: bubbles, notes and strips.
class Tint : public QWidget {
 public:
  Tint(QColor fill, QColor border, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_;
  QColor border_;
};

// A band with a hairline along its top or its bottom edge.
class Hairlined : public QWidget {
 public:
  enum class Edge { top, bottom };
  explicit Hairlined(Edge edge, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Edge edge_;
};

// A text label in one of the family's fonts; static texts only.
QLabel* label(const QString& text, int pixelSize, int weight, const QColor& colour, bool wrap = false);
// One line cut with an ellipsis at the label's width.
QLabel* elided(const QString& text, int pixelSize, int weight, const QColor& colour);

// A box with a faint cyan border, `width` wide: the caption, the figure
// (large, green) and a note.
QWidget* statusPod(int width, const QString& caption, const QString& figure, const QString& note);

// The hero band of a page: a panel `height` high with the eyebrow, the
// headline (large, heavy, at headlineSize) and a line on the left and the
// side box on the right.
struct HeroTexts {
  QString eyebrow;
  QString headline;
  int headlineSize = 26;
  QString line;
};
Panel* heroPanel(int margin, int height, const HeroTexts& texts, QWidget* side);

// Layouts of the family's panels: a row with no margins, and a column on a
// widget with one margin all round.
QHBoxLayout* row(int spacing = 8);
QVBoxLayout* column(QWidget* on, int margin, int spacing);

// A vertical scroll area over content, see-through to the page; the shadows
// of the boxes in it follow the scroll.
QScrollArea* scrolling(QWidget* content);

// A pill: the text in bold small type in the tone on a 10 % tint of it.
class Tag : public QWidget {
 public:
  Tag(const QString& text, QColor tone, QWidget* parent = nullptr);
  QString text() const { return text_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor tone_;
};

// A 6 px pill bar filled to the fraction over a faint track.
class ProgressBar : public QWidget {
 public:
  ProgressBar(qreal fraction, QColor tone, QWidget* parent = nullptr);
  qreal fraction() const { return fraction_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal fraction_;
  QColor tone_;
};

// A 58 px band with a hairline at its bottom: title over subtitle, the tag
// (when given) at the right.
class PanelHeader : public QWidget {
 public:
  static constexpr int kHeight = 58;
  PanelHeader(const QString& title, const QString& subtitle, Tag* tag = nullptr, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

QLabel* sectionTitle(const QString& text);

// A panel of a header band over rows, 14 px in and `spacing` apart. Rows
// that scroll do so under the header, in whatever height the panel is
// given; fixed rows make the panel as tall as they are.
class ListPanel : public Panel {
 public:
  enum class Rows { fixed, scrolling };
  ListPanel(PanelHeader* header, Rows rows, int spacing = 10, QWidget* parent = nullptr);
  void addRow(QWidget* row);
  void addRows(QLayout* rows);

 private:
  QVBoxLayout* rows_;
  bool scrolls_;
};

// A small green dot with a glow, then the text in bold cyan.
class Eyebrow : public QWidget {
 public:
  explicit Eyebrow(const QString& text, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

// Where the backdrop's lines go on a W × H area: every 40 px from 0 while
// below the edge.
struct GridLines {
  QList<int> xs;
  QList<int> ys;
};
GridLines gridLines(int width, int height);

// The family's pages: columns 18 px from the edges and 16 apart.
inline constexpr int kPageMargin = 18;
inline constexpr int kPageGap = 16;

// Fills `screen` with the family's page, a backdrop of at least `minimum`
// in a scroll area named `scrollName` (it scrolls once the window is
// smaller), and gives the row the columns go in.
QHBoxLayout* columnsPage(QWidget* screen, const QString& scrollName, QSize minimum);

// The page's background: the grid lines and a cyan glow near the top left.
// It paints the shadows of the boxes laid on it.
class GridBackdrop : public QWidget {
 public:
  static constexpr int kStep = 40;
  explicit GridBackdrop(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace orbilune::app::screens::cc
