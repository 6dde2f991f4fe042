#include "app/platform/desktop_shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "app/files/export_folder.h"

#ifdef ORBILUNE_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#endif

namespace orbilune::app::platform {

QString DesktopShell::fallbackSandboxRoot() { return files::fallbackSandboxRoot(); }

bool DesktopShell::showInFolder(const QString& path) {
  if (path.trimmed().isEmpty()) return false;
  const QFileInfo info(path);
  return openPath(info.absolutePath());
}

QStringList explorerSelectArguments(const QString& path) {
  // Two arguments: QProcess quotes one that holds a blank, and explorer
  // reads a quoted "/select,…" as no switch at all.
  return {QStringLiteral("/select,"), QDir::toNativeSeparators(path)};
}

namespace {

#ifdef ORBILUNE_HAVE_DBUS
// FileManager1's ShowItems, when a file manager owns the name: it selects
// the item and opens nothing else.
bool showItemsOverDBus(const QString& absolutePath) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  const QString service = QStringLiteral("org.freedesktop.FileManager1");
  if (!bus.interface()->isServiceRegistered(service).value()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"), service,
                                                     QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(absolutePath).toString()} << QString();
  // No reply is awaited: the file manager may take its time to come up.
  return bus.send(call);
}
#endif

class SystemDesktopShell final : public DesktopShell {
 public:
  bool openPath(const QString& path) override {
#ifdef Q_OS_WIN
    // One argument, no shell: the path can carry no command of its own.
    return QProcess::startDetached(QStringLiteral("explorer"), {QDir::toNativeSeparators(path)});
#else
    // The server's default sandbox is relative ("./workspace").
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
#endif
  }
  bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
  bool showInFolder(const QString& path) override {
    if (path.trimmed().isEmpty()) return false;
    const QString absolute = QFileInfo(path).absoluteFilePath();
#ifdef Q_OS_WIN
    return QProcess::startDetached(QStringLiteral("explorer"), explorerSelectArguments(absolute));
#else
#ifdef ORBILUNE_HAVE_DBUS
    if (QFileInfo::exists(absolute) && showItemsOverDBus(absolute)) return true;
#endif
    return DesktopShell::showInFolder(absolute);
#endif
  }
};

}  // namespace

std::unique_ptr<DesktopShell> makeSystemDesktopShell() { return std::make_unique<SystemDesktopShell>(); }

}  // namespace orbilune::app::platform
