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

// A plain label of one line (or up to `lines`, wrapped) that cuts its text
// with an ellipsis at its width; the whole text is its tooltip.
class ElidedLabel : public QLabel {
 public:
  ElidedLabel(const QString& text, const QFont& font, const QColor& colour, int lines = 1, QWidget* parent = nullptr);
  QString fullText() const { return full_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString full_;
  int lines_;
};

// An icon of the app's icon font as a fixed-size label.
QLabel* iconLabel(const QString& icon, const QColor& colour, int size);

}  // namespace orbilune::app::widgets
