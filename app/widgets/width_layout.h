#pragma once
// Re-lays a widget's content by its width: the host's relayout runs with
// the new width each time it changes (and once at the first width), so a
// layout that switches forms at a threshold follows every resize.

#include <QObject>

#include <functional>

class QWidget;

namespace orbilune::app::widgets {

class WidthLayout : public QObject {
 public:
  // Parented to host; relayout gets the host's width.
  WidthLayout(QWidget* host, std::function<void(int)> relayout);

  // The width the last relayout was given; -1 before the first.
  int laidOutWidth() const { return width_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow(int width);

  QWidget* host_;
  std::function<void(int)> relayout_;
  int width_ = -1;
};

}  // namespace orbilune::app::widgets
