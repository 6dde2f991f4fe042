#pragma once
// The tray icon "Orbilune" with its menu "Show Orbilune" / "Quit".

#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace orbilune::app::desktop {

struct TrayOptions {
  // Empty: assets/icons/tray_icon.ico beside the program.
  QString iconPath;
  // Whether the desktop shows tray icons; empty asks Qt.
  std::function<bool()> trayAvailable;
};

class TrayService : public QObject {
  Q_OBJECT
 public:
  static TrayService& instance();
  // A service of its own (tests); the app uses instance().
  explicit TrayService(TrayOptions options = {});
  ~TrayService() override;

  // Icon, tool tip, menu, then the icon is shown. A failure is logged and
  // skips the steps after it.
  void init();

  // Run on a left click of the icon and on "Show Orbilune".
  std::function<void()> onShowWindow;
  // Run on "Quit".
  std::function<void()> onQuit;

  // What init made: none before it, or after a failure at that step.
  QSystemTrayIcon* icon() const { return icon_.get(); }
  QMenu* menu() const { return menu_.get(); }
  // Whether the icon is up in a tray host that still runs, where the
  // window can be shown from.
  bool iconShown() const;

  // The icon's and the menu's events, open for tests.
  void onActivated(QSystemTrayIcon::ActivationReason reason);
  void onMenuItemClick(QAction* item);

  static QString defaultIconPath();

 private:
  TrayOptions options_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace orbilune::app::desktop
