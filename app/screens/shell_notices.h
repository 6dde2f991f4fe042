#pragma once
// The right end of the shell's top bar: the notices button, whose list is
// the workspace's next delivery step, its follow-ups and two information
// notices, and the user avatar with its account menu.

#include <QColor>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "app/core/providers.h"
#include "app/screens/shell_status_controller.h"

namespace orbilune::app::screens {

// 36 × 36 bell with a red badge counting the next steps; a press opens the
// notices as a menu, and choosing one goes to its route.
class NotificationButton : public QWidget {
  Q_OBJECT
 public:
  NotificationButton(core::AppProviders& providers, std::function<void(const QString&)> go,
                     QWidget* parent = nullptr);

  const std::vector<NotificationItem>& notifications() const { return controller_->state().notices; }
  // "" when no notice has priority 0.
  QString badgeText() const;
  // The menu while it is open.
  QMenu* menu() const { return menu_; }
  void openMenu();

  QSize sizeHint() const override { return {36, 36}; }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  ShellTopBarController* controller_;
  std::function<void(const QString&)> go_;
  QPointer<QMenu> menu_;
  bool hovered_ = false;
};

// 36 × 36 blue square with the user's letter; a press opens the account
// menu: who is signed in, and "退出登录".
class UserAvatar : public QWidget {
  Q_OBJECT
 public:
  UserAvatar(core::AppProviders& providers, std::function<void(const QString&)> go, QWidget* parent = nullptr);

  QString letter() const;
  QMenu* menu() const { return menu_; }
  void openMenu();
  // Ends the session on the server (its failure ignored), clears the
  // sign-in state, then goes to "/welcome" while the avatar is still there.
  void signOut();

  QSize sizeHint() const override { return {36, 36}; }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  ShellTopBarController* controller_;
  std::function<void(const QString&)> go_;
  QPointer<QMenu> menu_;
};

}  // namespace orbilune::app::screens
