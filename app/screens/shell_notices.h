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

namespace orbilune::app::services {
struct AuthState;
}

namespace orbilune::app::screens {

struct ShellWorkspaceStatus;
struct ShellConnectorGap;

struct NotificationItem {
  QString title;
  QString body;
  QString route;
  QString icon;
  QColor color;
  QString actionLabel;
  int priority = 0;  // 0 the next step, 1 a follow-up, 2 information
};

// Title, route and action of the next step on the Connector chain.
struct ConnectorGapStep {
  QString title;
  QString route;
  QString action;
};
ConnectorGapStep connectorGapStep(const ShellConnectorGap& gap);

// The notices for a sign-in state and a status (null while it loads or
// when it failed: every flag false, every count 0), in display order.
std::vector<NotificationItem> buildNotifications(const services::AuthState& auth, const ShellWorkspaceStatus* status);

// The avatar's letter: the first user-perceived character of the name in
// upper case, "V" when there is no name.
QString avatarLetter(const QString& name);

// 36 × 36 bell with a red badge counting the next steps; a press opens the
// notices as a menu, and choosing one goes to its route.
class NotificationButton : public QWidget {
  Q_OBJECT
 public:
  NotificationButton(core::AppProviders& providers, std::function<void(const QString&)> go,
                     QWidget* parent = nullptr);

  const std::vector<NotificationItem>& notifications() const { return items_; }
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
  void follow();

  core::AppProviders& providers_;
  std::function<void(const QString&)> go_;
  std::vector<NotificationItem> items_;
  QPointer<QMenu> menu_;
  bool hovered_ = false;
};

// 36 × 36 blue square with the user's letter; a press opens the account
// menu: who is signed in, and "退出登录".
class UserAvatar : public QWidget {
  Q_OBJECT
 public:
  UserAvatar(core::AppProviders& providers, std::function<void(const QString&)> go, QWidget* parent = nullptr);

  QString letter() const { return letter_; }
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
  void follow();

  core::AppProviders& providers_;
  std::function<void(const QString&)> go_;
  QString letter_;
  QPointer<QMenu> menu_;
};

}  // namespace orbilune::app::screens
