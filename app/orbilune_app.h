#pragma once
// The desktop app: the main window and the entry the runner calls.

#include <QMainWindow>
#include <QPointer>

namespace orbilune::app::services {
class BackendRuntimeService;
}  // namespace orbilune::app::services

namespace orbilune::app::core {
class AppProviders;
}  // namespace orbilune::app::core

namespace orbilune::app::navigation {
class Router;
}  // namespace orbilune::app::navigation

class QCoreApplication;
class QStackedWidget;

namespace orbilune::app {

// The main window "Orbilune". It shows the current router's pages, swaps
// to each new router that routerProvider makes, and hosts the snack bars
// (widgets::SnackBarHost::of any widget in it).
class OrbiluneWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit OrbiluneWindow(core::AppProviders& providers, QWidget* parent = nullptr);
  navigation::Router& router() const;

 private:
  void adopt();

  core::AppProviders& providers_;
  QStackedWidget* host_;
};

// The desktop start-up after the window exists, in order: window set-up,
// notifier, tray (then its callbacks), hot key (then its callback). Each
// step logs its own failure and the next one runs.
void initPlatform(QWidget& window, services::BackendRuntimeService& backend);
// The app runs in Chinese ("zh"): Qt's own texts (dialog buttons, context
// menus) come from its Chinese translation when that is installed.
void useChinese(QCoreApplication& app);
// The tray's "Quit" (and a close with no tray icon shown): stops the
// server this run started, then ends the event loop with code 0.
void quitApp(services::BackendRuntimeService& backend);

// Arguments: --location <path> goes there once the window is up;
// --screenshot <file.png> saves the window as shown and quits;
// --backend-dir <dir> looks for the local server program there;
// --port <n> adopts the server already running on that port and never
// starts one (nothing there is reported at once); --session-token-file <file>
// starts with that sign-in token held; --size <w>x<h> sizes the window.
int runApp(int argc, char** argv);

}  // namespace orbilune::app
