#pragma once
// The desktop's places the app falls back on, and the file browser and
// default handlers that open paths and web addresses. Screens reach the
// running desktop through providers::desktopShellProvider; tests put a
// recording one in its place.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace orbilune::app::platform {

class DesktopShell {
 public:
  virtual ~DesktopShell() = default;

  // The sandbox root when the server names none (files::fallbackSandboxRoot).
  static QString fallbackSandboxRoot();

  // Shows a local directory or file in the file browser ("explorer" with
  // the path as its one argument on Windows, the desktop's handler of a
  // file URL elsewhere); never through a shell. False when nothing opened.
  virtual bool openPath(const QString& path) = 0;
  // Hands a web address to the default handler; false when nothing opened.
  virtual bool openUrl(const QUrl& url) = 0;
  // Shows the file selected in the desktop's file manager (FileManager1
  // over D-Bus where one answers), else opens its parent folder. The file
  // itself is never handed to its default handler: an export could be a
  // program. False when nothing opened.
  virtual bool showInFolder(const QString& path);
};

std::unique_ptr<DesktopShell> makeSystemDesktopShell();

// What explorer is started with on Windows to show path selected.
QStringList explorerSelectArguments(const QString& path);

}  // namespace orbilune::app::platform
