#include "app/platform/export_folder.h"

#include <QDir>
#include <QStandardPaths>

#include "app/platform/desktop_shell.h"

namespace orbilune::app::platform {

QString exportFolderFallback() {
  // Only a Documents folder that is there: making one would leave an
  // unasked folder in a home that has none.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QDir(documents).exists()) return QDir(documents).filePath(QStringLiteral("orbilune_exports"));
  return DesktopShell::fallbackSandboxRoot();
}

QString resolveExportFolder(const QString& serverSandbox) {
  const QString trimmed = serverSandbox.trimmed();
  return trimmed.isEmpty() ? exportFolderFallback() : trimmed;
}

}  // namespace orbilune::app::platform
