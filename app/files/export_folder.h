#pragma once
// The one folder every reader and writer of the local exports agrees on:
// the server's sandbox when it names one, else "orbilune_exports" in the
// user's Documents folder, else the fallback sandbox root.

#include <QString>

namespace orbilune::app::files {

// The sandbox root when the server names none: "C:\orbilune_sandbox" on
// Windows, "<home>/orbilune_sandbox" elsewhere.
QString fallbackSandboxRoot();
// The folder used when the server names no sandbox: Documents/orbilune_exports
// when the Documents folder exists, else fallbackSandboxRoot().
QString exportFolderFallback();
// serverSandbox as the server gave it (blank when it gave none).
QString resolveExportFolder(const QString& serverSandbox);

}  // namespace orbilune::app::files
