#include "app/orbilune_app.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QWindow>

#include <cstdio>

#include "app/app_router.h"
#include "app/core/app_theme.h"
#include "app/core/providers.h"
#include "app/core/router.h"
#include "app/providers/app_providers.h"
#include "app/services/chat_log_service.h"
#include "app/widgets/snack_bar.h"

namespace orbilune::app {

OrbiluneWindow::OrbiluneWindow(core::AppProviders& providers, QWidget* parent)
    : QMainWindow(parent), providers_(providers), host_(new QStackedWidget) {
  setWindowTitle(QStringLiteral("Orbilune"));
  resize(1200, 800);
  setMinimumSize(800, 600);
  setCentralWidget(host_);
  new widgets::SnackBarHost(this);
  providers_.watch(routerProvider, this, [this] { adopt(); });
  // The app-wide hub client lives with the app; nothing connects it yet.
  providers_.read(providers::webSocketServiceProvider);
  adopt();
}

core::Router& OrbiluneWindow::router() const { return providers_.read(routerProvider); }

void OrbiluneWindow::adopt() {
  QWidget* next = router().widget();
  if (host_->indexOf(next) < 0) host_->addWidget(next);
  host_->setCurrentWidget(next);
  // The old router deletes its own widget when it goes.
  for (int i = host_->count() - 1; i >= 0; --i) {
    if (QWidget* w = host_->widget(i); w != next) host_->removeWidget(w);
  }
}

namespace {

void saveScreenshot(QWidget& window, const QString& file) {
  QScreen* screen = window.screen();
  QPixmap shot = screen ? screen->grabWindow(window.winId()) : QPixmap();
  if (shot.isNull() || shot.size().isEmpty()) shot = window.grab();
  if (!shot.save(file)) {
    std::fprintf(stderr, "orbilune_app: cannot write %s\n", qPrintable(file));
    QCoreApplication::exit(1);
    return;
  }
  QCoreApplication::quit();
}

}  // namespace

int runApp(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orbilune"));
  QApplication::setApplicationVersion(QStringLiteral("1.0.1"));
  core::AppTheme::dark().apply();

  QCommandLineParser args;
  args.addHelpOption();
  args.addVersionOption();
  QCommandLineOption location(QStringLiteral("location"), QStringLiteral("Go to <path> once the window is up."),
                              QStringLiteral("path"));
  QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                QStringLiteral("Save the window to <file> as shown, then quit."),
                                QStringLiteral("file"));
  QCommandLineOption backendDir(QStringLiteral("backend-dir"),
                                QStringLiteral("Look for the local server program in <dir> instead of beside the app."),
                                QStringLiteral("dir"));
  args.addOption(location);
  args.addOption(backendDir);
  args.addOption(screenshot);
  args.process(app);

  // The daily chat logs live beside the program. A folder that cannot be
  // made (a read-only install) is reported and the app comes up anyway.
  services::ChatLogService::instance()
      .init(QCoreApplication::applicationDirPath())
      .then([](const services::ChatLogService::Call<bool>::Outcome& made) {
        if (!made) std::fprintf(stderr, "[ChatLogService] Chat logs unavailable: %s\n", qPrintable(made.error()));
      });

  core::AppProviders providers;
  if (args.isSet(backendDir)) {
    providers.overrideWith(providers::backendRuntimeOptionsProvider, [dir = args.value(backendDir)](core::ProviderRef&) {
      auto options = std::make_unique<services::BackendRuntimeOptions>();
      options->appDir = dir;
      return options;
    });
  }
  // Adopt or start the local server while the first screens show; they
  // follow it through the provider.
  services::BackendRuntimeService& backend = providers.read(providers::backendRuntimeProvider);
  backend.initialize();
  OrbiluneWindow window(providers);
  window.show();
  if (args.isSet(location)) window.router().go(args.value(location));
  if (args.isSet(screenshot)) {
    // Give the window manager and the first paints time to settle.
    QTimer::singleShot(1500, &window, [&window, file = args.value(screenshot)] { saveScreenshot(window, file); });
  }
  const int code = app.exec();
  // The server this run started closes its database on the way out.
  backend.shutdown();
  return code;
}

}  // namespace orbilune::app
