#pragma once
// A body that refreshes when pulled: a wheel turned up (or the page dragged
// down) past the top of the body asks for a refresh, and a small spinner
// shows at the top until the owner says the refresh has ended. With a
// button tooltip it also carries a refresh button at its top right, for the
// pages whose refresh is a button.

#include <QElapsedTimer>
#include <QPoint>
#include <QString>
#include <QWidget>

namespace orbilune::app::widgets {

class ZoIconBtn;
class ZoLoading;

class RefreshArea : public QWidget {
  Q_OBJECT
 public:
  // Wheel-up units past the top that make a pull (one notch is 120), and the
  // drag distance that does.
  static constexpr int kPullWheel = 120;
  static constexpr int kPullDrag = 64;

  struct Options {
    bool pull = true;
    QString buttonTooltip;  // not empty: a refresh button with this tooltip
  };

  explicit RefreshArea(QWidget* body, Options options, QWidget* parent = nullptr);
  explicit RefreshArea(QWidget* body, QWidget* parent = nullptr) : RefreshArea(body, Options{}, parent) {}

  QWidget* body() const { return body_; }
  ZoIconBtn* button() const { return button_; }
  bool isRefreshing() const { return refreshing_; }
  // Shows or hides the spinner; while it shows, a pull asks for nothing.
  void setRefreshing(bool refreshing);

 public slots:
  // Asks for a refresh unless one runs.
  void refresh();

 signals:
  void refreshRequested();

 protected:
  // Wheel and drag events the body did not take come up here.
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  QWidget* body_;
  Options options_;
  ZoIconBtn* button_ = nullptr;
  ZoLoading* spinner_;
  bool refreshing_ = false;
  int wheel_ = 0;
  QElapsedTimer lastWheel_;
  QPoint dragFrom_;
  bool dragging_ = false;
};

}  // namespace orbilune::app::widgets
