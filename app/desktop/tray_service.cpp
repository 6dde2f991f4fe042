/*
 * Puts an icon with a two-entry menu in the system tray and turns clicks on them into two
 * callbacks. init builds the icon, then the menu, connects the signals and shows the icon last. A
 * left click and the show entry both end in onShowWindow, the quit entry in onQuit. The callbacks
 * are looked up at the time of the click, so they can be set before or after init.
 */
#include "app/desktop/tray_service.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>

#include <expected>

namespace orbilune::app::desktop {

namespace {

// Stored as the data of the menu entries, so a click is told by its key and the visible text can
// change freely.
const QString kShowWindow = QStringLiteral("show_window");
const QString kQuit = QStringLiteral("quit");

}  // namespace

TrayService& TrayService::instance() {
  // Made on first use and not deleted, so no tray object is torn down during static destruction,
  // after the application object is gone.
  static auto* service = new TrayService;
  return *service;
}

TrayService::TrayService(TrayOptions options) : options_(std::move(options)) {}

TrayService::~TrayService() = default;

QString TrayService::defaultIconPath() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/assets/icons/tray_icon.ico");
}

void TrayService::init() {
  auto step = [this]() -> std::expected<void, QString> {
    const bool available =
        options_.trayAvailable ? options_.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
    if (!available) return std::unexpected(QStringLiteral("no system tray on this desktop"));
    const QString path = options_.iconPath.isEmpty() ? defaultIconPath() : options_.iconPath;
    const QIcon picture(path);
    // A QIcon made from a path can be non-null even when the file can't be read, so the file and
    // the sizes it offers are checked as well.
    if (!QFileInfo(path).isFile() || picture.isNull() || picture.availableSizes().isEmpty()) {
      return std::unexpected(QStringLiteral("cannot load the icon ") + path);
    }
    icon_ = std::make_unique<QSystemTrayIcon>(picture);
    icon_->setToolTip(QStringLiteral("Orbilune"));

    // setContextMenu takes no ownership. menu_ is declared before icon_, so the icon is destroyed
    // first and doesn't outlive its menu.
    menu_ = std::make_unique<QMenu>();
    QAction* show = menu_->addAction(QStringLiteral("Show Orbilune"));
    show->setData(kShowWindow);
    QAction* separator = menu_->addSeparator();
    separator->setEnabled(false);
    QAction* quit = menu_->addAction(QStringLiteral("Quit"));
    quit->setData(kQuit);
    // A right click pops the menu up; Qt does that for the context menu.
    icon_->setContextMenu(menu_.get());

    connect(menu_.get(), &QMenu::triggered, this, &TrayService::onMenuItemClick);
    connect(icon_.get(), &QSystemTrayIcon::activated, this, &TrayService::onActivated);
    icon_->show();
    return {};
  };
  if (auto done = step(); !done) {
    qDebug().noquote() << QStringLiteral("[TrayService] Failed to init tray: ") + done.error();
  }
}

bool TrayService::iconShown() const {
  // The tray is asked again here because its host can stop after init succeeded.
  if (!icon_ || !icon_->isVisible()) return false;
  return options_.trayAvailable ? options_.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayService::onActivated(QSystemTrayIcon::ActivationReason reason) {
  // Trigger is the left click; the context menu opens on its own.
  if (reason == QSystemTrayIcon::Trigger && onShowWindow) onShowWindow();
}

void TrayService::onMenuItemClick(QAction* item) {
  // An action from elsewhere is dropped. The separator passes this check but carries no data, so
  // it matches neither key.
  if (!item || !menu_ || !menu_->actions().contains(item)) return;
  const QString key = item->data().toString();
  if (key == kShowWindow) {
    if (onShowWindow) onShowWindow();
  } else if (key == kQuit) {
    if (onQuit) onQuit();
  }
}

}  // namespace orbilune::app::desktop
