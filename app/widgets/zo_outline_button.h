#pragma once
// An outlined button: an 18 px icon (or as much empty space) and a label.
// Entering and pressing highlight it; leaving, letting go and a cancelled
// press clear that, so after a click it stays plain until re-entered.

#include "app/widgets/zo_control.h"

namespace orbilune::app::widgets {

class ZoOutlineButton : public ZoControl {
  Q_OBJECT
 public:
  ZoOutlineButton(const QString& label, const QString& icon = {}, QWidget* parent = nullptr);

  bool highlighted() const { return highlighted_; }
  bool isActive() const { return hasOnPressed(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  ZoLook lookFor() const override;
  QString accessibleLabel() const override { return label_; }
  void paintContent(QPainter& painter, const QRectF& box, const ZoLook& look) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString label_;
  QString icon_;
  bool highlighted_ = false;
};

}  // namespace orbilune::app::widgets
