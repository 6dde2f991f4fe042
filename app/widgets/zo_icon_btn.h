#pragma once
// A square icon button with a tool tip. Without an action it looks and
// moves like an active one; a tap does nothing.

#include <optional>

#include "app/widgets/zo_control.h"

namespace orbilune::app::widgets {

// The looks in order: raised on hover; glass (the app's icon buttons);
// outlined; plain.
enum class ZoIconBtnVariant { solid, glass, outline, ghost };

class ZoIconBtn : public ZoControl {
  Q_OBJECT
 public:
  ZoIconBtn(const QString& icon, const QString& tooltip, ZoIconBtnVariant variant = ZoIconBtnVariant::glass,
            qreal size = 40, QWidget* parent = nullptr);

  void setIcon(const QString& icon);
  QString icon() const { return icon_; }
  // The icon's colour; unset = blue while hovered, secondary text otherwise.
  void setColor(std::optional<QColor> color);
  // The icon colour as shown now.
  QColor iconColor() const;

  QSize sizeHint() const override;

 protected:
  ZoLook lookFor() const override;
  void paintContent(QPainter& painter, const QRectF& box, const ZoLook& look) override;

 private:
  QString icon_;
  std::optional<QColor> color_;
  ZoIconBtnVariant variant_;
  qreal side_;
};

}  // namespace orbilune::app::widgets
