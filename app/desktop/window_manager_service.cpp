/*
 * Sets up one top-level window, then stands between it and its close events. init runs the set-up
 * and, only if that succeeds, remembers the window and installs the service as its event filter.
 * From then on a close arrives in eventFilter, which either hides the window or hands over to
 * onCloseForGood. showAndFocus and hideToTray rely on the same remembered pointer, which becomes
 * null when the window is destroyed.
 */
#include "app/desktop/window_manager_service.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

#include <expected>

#include "app/core/app_theme.h"

namespace orbilune::app::desktop {

namespace {

constexpr QSize kSize{1200, 800};
constexpr QSize kMinimumSize{800, 600};

void log(const QString& line) { qDebug().noquote() << line; }

// Prefers the screen under the mouse pointer. The result can still be null when there is no
// screen, so the caller checks it.
QScreen* screenForWindow() {
  if (QScreen* under = QGuiApplication::screenAt(QCursor::pos())) return under;
  return QGuiApplication::primaryScreen();
}

// The order matters: changing the window flags hides a visible window, so show() comes near the
// end, and centring reads the window's size, so the resize comes before it.
std::expected<void, QString> setUp(QWidget* window) {
  if (!window) return std::unexpected(QStringLiteral("no main window"));
  // A normal title bar with its buttons.
  window->setWindowFlags((window->windowFlags() & ~(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint)) |
                         Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  // Cleared before the resize, so that the size applies to a normal window and not to a maximised
  // or full-screen one.
  window->setWindowState(window->windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
  window->resize(kSize);
  QScreen* screen = screenForWindow();
  if (!screen) return std::unexpected(QStringLiteral("no screen to show the window on"));
  centreOn(*window, *screen);
  window->setMinimumSize(kMinimumSize);
  // A translucent window needs a compositor (without one it is black):
  // the window paints the theme's background, as every page does.
  window->setAttribute(Qt::WA_TranslucentBackground, false);
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, core::AppColors::background);
  window->setPalette(palette);
  window->setAutoFillBackground(true);
  window->setWindowTitle(QStringLiteral("Orbilune"));
  window->show();
  window->raise();
  window->activateWindow();
  return {};
}

}  // namespace

// The area's own origin is added because a screen needn't start at (0, 0). For a 1200 x 800 window
// on a 1920 x 1040 area at (1920, 0), x is 1920 + 360 = 2280 and y is 120.
void centreOn(QWidget& window, const QScreen& screen) {
  const QRect area = screen.availableGeometry();
  window.move(area.x() + (area.width() - window.width()) / 2, area.y() + (area.height() - window.height()) / 2);
}

WindowManagerService& WindowManagerService::instance() {
  static auto* service = new WindowManagerService;
  return *service;
}

void WindowManagerService::init(QWidget* window) {
  if (auto done = setUp(window); !done) {
    log(QStringLiteral("[WindowManagerService] Failed to init: ") + done.error());
    return;
  }
  window_ = window;
  window->installEventFilter(this);
  initialized_ = true;
  log(QStringLiteral("[WindowManagerService] Initialized"));
}

void WindowManagerService::showAndFocus() {
  if (!initialized_) return;
  if (!window_) {
    log(QStringLiteral("[WindowManagerService] Failed to show/focus: the window is gone"));
    return;
  }
  // Only the minimised bit is cleared, so a window that was maximised comes back maximised.
  window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void WindowManagerService::hideToTray() {
  if (!initialized_) return;
  if (!window_) {
    log(QStringLiteral("[WindowManagerService] Failed to hide: the window is gone"));
    return;
  }
  window_->hide();
}

bool WindowManagerService::eventFilter(QObject* watched, QEvent* event) {
  // Closing hides to the tray; with no tray icon to come back from, it
  // runs the tray's "Quit" instead.
  if (watched == window_ && event->type() == QEvent::Close) {
    // An ignored close event makes QWidget::close() return false, and returning true below keeps
    // the event from the window's own handler.
    event->ignore();
    // Quitting needs all three: a canComeBack that is set, its answer false, and a callback to
    // run. In any other case the window is hidden.
    if (canComeBack && !canComeBack() && onCloseForGood) {
      log(QStringLiteral("[WindowManagerService] Closed with no tray icon: quitting"));
      onCloseForGood();
      return true;
    }
    hideToTray();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace orbilune::app::desktop
