#pragma once
// A page whose only content is one centred text.

#include <QWidget>

class QLabel;

namespace orbilune::app::widgets {

class PlainPage : public QWidget {
  Q_OBJECT
 public:
  explicit PlainPage(const QString& text, QWidget* parent = nullptr);
  QString text() const;

 private:
  QLabel* label_;
};

}  // namespace orbilune::app::widgets
