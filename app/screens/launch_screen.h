#pragma once
// The page at "/launch": the product mark, the local server's state with
// a retry, and the launch into the workspace (or the sign-in page).

#include <QString>
#include <QWidget>

#include <functional>

#include "app/screens/launch_controller.h"
#include "app/widgets/zo_control.h"

namespace orbilune::app::core {
class AppProviders;
}

class QLabel;
class QFrame;
class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace orbilune::app::widgets {
class ZoButton;
class ZoLoading;
class ZoOutlineButton;
}  // namespace orbilune::app::widgets

namespace orbilune::app::screens {

// The 200 by 44 launch button: "启动Velmora", or a white spinner while busy.
class LaunchButton : public widgets::ZoControl {
  Q_OBJECT
 public:
  explicit LaunchButton(QWidget* parent = nullptr);
  void setBusy(bool busy);
  bool busy() const { return busy_; }
  bool enabledNow() const { return hasOnPressed() && !busy_; }
  QSize sizeHint() const override { return {200, 44}; }

 protected:
  widgets::ZoLook lookFor() const override;
  bool acceptsTap() const override { return enabledNow(); }
  QString accessibleLabel() const override { return QStringLiteral("启动Velmora"); }
  void paintContent(QPainter& painter, const QRectF& box, const widgets::ZoLook& look) override;

 private:
  bool busy_ = false;
  widgets::ZoLoading* spinner_;
};

class LaunchScreen : public QWidget {
  Q_OBJECT
 public:
  using Go = std::function<void(const QString& location)>;
  LaunchScreen(core::AppProviders& providers, Go go, QWidget* parent = nullptr);

  bool busy() const;
  LaunchController& controller() const { return *controller_; }

 private:
  void rebuild();
  void applyFades(qreal t);

  Go go_;
  LaunchController* controller_;

  QVariantAnimation* fade_;
  QGraphicsOpacityEffect* logoOpacity_;
  QGraphicsOpacityEffect* restOpacity_;
  QFrame* panel_;
  QLabel* panelIcon_;
  QLabel* panelTitle_;
  QLabel* panelBody_;
  QLabel* panelPath_;
  widgets::ZoButton* retry_;
  widgets::ZoOutlineButton* toSignIn_;
  LaunchButton* launchButton_;
  QWidget* spinnerBox_;
  QLabel* statusLine_;
};

}  // namespace orbilune::app::screens
