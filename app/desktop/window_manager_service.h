#pragma once
// The main window's management: its one-time set-up, hiding it to the tray
// on close (or quitting, when there is no tray to come back from) and
// bringing it back.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScreen;

namespace orbilune::app::desktop {

// Moves the window to the middle of the screen's free area.
void centreOn(QWidget& window, const QScreen& screen);

class WindowManagerService : public QObject {
  Q_OBJECT
 public:
  static WindowManagerService& instance();
  // A service of its own (tests); the app uses instance().
  WindowManagerService() = default;

  // Brings the window to a normal, centred 1200 x 800 "Orbilune" window
  // (no smaller than 800 x 600), shows and focuses it, and from then on
  // turns its close into a hide. A failure is logged; the service then
  // stays uninitialised and showAndFocus/hideToTray do nothing.
  void init(QWidget* window);
  bool initialized() const { return initialized_; }

  // Restores a minimised window, shows it in front and focuses it.
  void showAndFocus();
  void hideToTray();

  // Asked at each close: whether something can bring a hidden window back
  // (the tray icon is shown). Empty: it can.
  std::function<bool()> canComeBack;
  // Run instead of the hide when nothing could bring the window back, so
  // the app is never left running with no window and no tray: the tray's
  // Quit.
  std::function<void()> onCloseForGood;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> window_;
  bool initialized_ = false;
};

}  // namespace orbilune::app::desktop
