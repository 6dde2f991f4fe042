#include "app/platform/desktop_shell.h"

#include <QDir>

namespace orbilune::app::platform {

QString DesktopShell::fallbackSandboxRoot() {
#ifdef Q_OS_WIN
  return QStringLiteral("C:\\orbilune_sandbox");
#else
  return QDir::homePath() + QStringLiteral("/orbilune_sandbox");
#endif
}

}  // namespace orbilune::app::platform
