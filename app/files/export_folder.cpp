#include "app/files/export_folder.h"

#include <QDir>
#include <QStandardPaths>

namespace orbilune::app::files {

QString fallbackSandboxRoot() {
#ifdef Q_OS_WIN
  return QStringLiteral("C:\\orbilune_sandbox");
#else
  return QDir::homePath() + QStringLiteral("/orbilune_sandbox");
#endif
}

QString exportFolderFallback() {
  // Only a Documents folder that is there: making one would leave an
  // unasked folder in a home that has none.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QDir(documents).exists()) return QDir(documents).filePath(QStringLiteral("orbilune_exports"));
  return fallbackSandboxRoot();
}

QString resolveExportFolder(const QString& serverSandbox) {
  const QString trimmed = serverSandbox.trimmed();
  return trimmed.isEmpty() ? exportFolderFallback() : trimmed;
}

}  // namespace orbilune::app::files
