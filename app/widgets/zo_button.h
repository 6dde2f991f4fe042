#pragma once
// The app's button: a label with an optional icon (or a spinner while
// loading), in one of six colour schemes and three sizes.

#include <QVariantAnimation>

#include "app/widgets/zo_control.h"

namespace orbilune::app::widgets {

enum class ZoButtonVariant { primary, secondary, ghost, danger, accent, link };
enum class ZoButtonSize { small, medium, large };

struct ZoButtonMetrics {
  int height;
  int padding;
  int fontSize;
  int iconSize;
  int gap;
};
ZoButtonMetrics zoButtonMetrics(ZoButtonSize size);

class ZoButton : public ZoControl {
  Q_OBJECT
 public:
  explicit ZoButton(const QString& label, ZoButtonVariant variant = ZoButtonVariant::primary,
                    ZoButtonSize size = ZoButtonSize::medium, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  QString label() const { return label_; }
  // A glyph name of the icon source; empty for none.
  void setIcon(const QString& icon);
  void setLoading(bool loading);
  bool isLoading() const { return loading_; }
  void setVariant(ZoButtonVariant variant);

  // Enabled: an action is set and it is not loading.
  bool isActive() const { return hasOnPressed() && !loading_; }

  // Where the content sits, in the unscaled box; an empty rectangle for a
  // part that is not shown.
  struct Content {
    QRectF spinner;
    QRectF icon;
    QRectF label;
  };
  Content content() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  ZoLook lookFor() const override;
  QString accessibleLabel() const override { return label_; }
  bool acceptsTap() const override { return isActive(); }
  void paintContent(QPainter& painter, const QRectF& box, const ZoLook& look) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QFont labelFont() const;
  qreal contentWidth() const;
  void updateSpinner();

  QString label_;
  QString icon_;
  bool loading_ = false;
  ZoButtonVariant variant_;
  ZoButtonSize size_;
  QVariantAnimation spin_;
};

}  // namespace orbilune::app::widgets
