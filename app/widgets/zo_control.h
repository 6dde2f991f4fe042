#pragma once
// The shared interaction model of the Zo buttons: pointer enter/leave and
// press down/up/cancel set flags; each change eases the look (background,
// border, foreground, shadows, scale) to its new target over 150 ms.

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

#include "app/core/design_spec.h"

namespace orbilune::app::widgets {

class BoxShadowEffect;

struct ZoLook {
  QColor background;
  QColor foreground;
  QColor border;
  qreal borderWidth = 0;
  core::BoxShadows shadows;
  qreal scale = 1;
  bool operator==(const ZoLook&) const = default;
};

ZoLook lerpLook(const ZoLook& a, const ZoLook& b, qreal t);

class ZoControl : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kAnimationMs = 150;

  // The action; absent = no action (each control says what that looks like).
  void setOnPressed(std::function<void()> onPressed);
  bool hasOnPressed() const { return static_cast<bool>(onPressed_); }

  bool hovered() const { return hovered_; }
  bool pressed() const { return pressed_; }
  // The look as painted now, and the one it is easing to.
  const ZoLook& shownLook() const { return shown_; }
  const ZoLook& targetLook() const { return target_; }
  bool animating() const { return animation_.state() == QAbstractAnimation::Running; }

  // A tap from the keyboard (Space, Enter) or assistive technology: runs
  // the action when the control takes taps now.
  void press();

 signals:
  void tapped();

 protected:
  ZoControl(qreal radius, QWidget* parent);

  // The look for the current flags and fields.
  virtual ZoLook lookFor() const = 0;
  // Whether a tap runs the action now.
  virtual bool acceptsTap() const { return hasOnPressed(); }
  // What a screen reader calls it: its label; empty to be named by its
  // tooltip.
  virtual QString accessibleLabel() const { return {}; }
  // Paints the content inside the (unscaled) box; the painter is already
  // scaled about the box's centre.
  virtual void paintContent(QPainter& painter, const QRectF& box, const ZoLook& look) = 0;
  // Eases to the look for the current state; call after any change.
  void refresh();
  QRectF boxRect() const { return QRectF(rect()); }

  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

  bool hovered_ = false;
  bool pressed_ = false;
  bool keyboardFocus_ = false;

 private:
  void applyShown();

  std::function<void()> onPressed_;
  qreal radius_;
  ZoLook from_, shown_, target_;
  QVariantAnimation animation_;
  BoxShadowEffect* effect_;
};

}  // namespace orbilune::app::widgets
