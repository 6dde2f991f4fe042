/*
 * Draws a single glyph in a square of fixed side, with four styles that differ in background and
 * border. lookFor() picks these from the variant and the hover flag, and adds a glyph colour, glow
 * and scale common to all styles. The base class eases between the looks, and paintContent() draws
 * the glyph in the eased colour.
 */
#include "app/widgets/zo_icon_btn.h"

#include <QPainter>

#include <cmath>

#include "app/core/app_theme.h"
#include "app/widgets/icons.h"

namespace orbilune::app::widgets {

using core::AppColors;

ZoIconBtn::ZoIconBtn(const QString& icon, const QString& tooltip, ZoIconBtnVariant variant, qreal size,
                     QWidget* parent)
    : ZoControl(8, parent), icon_(icon), variant_(variant), side_(size) {
  setToolTip(tooltip);
  // Sized before refresh(), so the first shadows are laid round the final box.
  setFixedSize(sizeHint());
  refresh();
}

void ZoIconBtn::setIcon(const QString& icon) {
  icon_ = icon;
  // The glyph is not part of the look and does not affect the size, so a repaint is enough.
  update();
}

void ZoIconBtn::setColor(std::optional<QColor> color) {
  color_ = std::move(color);
  refresh();
}

// Reads the eased look, so during a transition this is a colour between the old and the new one.
QColor ZoIconBtn::iconColor() const { return shownLook().foreground; }

QSize ZoIconBtn::sizeHint() const {
  const int s = static_cast<int>(std::ceil(side_));
  return QSize(s, s);
}

ZoLook ZoIconBtn::lookFor() const {
  const QColor clear(0, 0, 0, 0);
  ZoLook look;
  switch (variant_) {
    case ZoIconBtnVariant::solid:
      look.background = hovered_ ? AppColors::raisedSurface : AppColors::surface;
      look.border = hovered_ ? AppColors::strongBorder : clear;
      look.borderWidth = 1;
      break;
    case ZoIconBtnVariant::glass: {
      QColor blue = AppColors::primaryBlue;
      blue.setAlphaF(0.2f);
      look.background = hovered_ ? blue : AppColors::raisedSurface;
      look.border = AppColors::border;
      look.borderWidth = 1;
      break;
    }
    case ZoIconBtnVariant::outline:
      look.background = clear;
      look.border = hovered_ ? AppColors::primaryBlue : AppColors::border;
      look.borderWidth = 1.5;
      break;
    case ZoIconBtnVariant::ghost:
      // The border width stays at its default of 0, so no outline is drawn.
      look.background = hovered_ ? AppColors::border : clear;
      break;
  }
  // A set colour also replaces the blue that hovering would give.
  look.foreground = color_ ? *color_ : (hovered_ ? AppColors::primaryBlue : AppColors::secondaryText);
  const core::BoxShadows glow = core::DesignSpec::glowPrimary(0.2);
  // Off hover the glow is blended fully towards none instead of being left empty, so it keeps its
  // shape to fade from.
  look.shadows = hovered_ ? glow : core::lerpShadows(glow, {}, 1);
  // Press wins over hover: a 40 px button grows to 42 under the pointer and shrinks to 36 when
  // pressed.
  look.scale = pressed_ ? 0.9 : hovered_ ? 1.05 : 1.0;
  return look;
}

void ZoIconBtn::paintContent(QPainter& p, const QRectF& box, const ZoLook& look) {
  // The glyph size is 18 for any side; the painter's scale still applies, so a press draws it at
  // 16.2.
  paintIcon(p, box, icon_, look.foreground, 18);
}

}  // namespace orbilune::app::widgets
