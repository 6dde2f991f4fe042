#include "app/platform/desktop_shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace orbilune::app::platform {

QString DesktopShell::fallbackSandboxRoot() {
#ifdef Q_OS_WIN
  return QStringLiteral("C:\\orbilune_sandbox");
#else
  return QDir::homePath() + QStringLiteral("/orbilune_sandbox");
#endif
}

namespace {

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
};

}  // namespace

std::unique_ptr<DesktopShell> makeSystemDesktopShell() { return std::make_unique<SystemDesktopShell>(); }

}  // namespace orbilune::app::platform
